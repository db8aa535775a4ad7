/*
 * Turns the argument list into the public fields one argument at a time: items, then "sendto=",
 * then the valued switches by prefix, then the two flags. Anything else ends the parse as a usage
 * error. Only after every argument is read does ParseItems turn the -items text into sorted,
 * unrepeated positions.
 */
#include "CExCommandLineInfo.h"

#include <algorithm>

namespace vidlume {

bool CExCommandLineInfo::Parse(const QStringList& arguments)
{
    bool switches = true;
    for (const QString& argument : arguments) {
        // Once "--" has been seen, every argument is an item. Before that, a lone "-" or an
        // argument starting with '/' is also an item, kept in the order given.
        if (!switches || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            m_files.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            switches = false;
            continue;
        }
        // This is looked for anywhere in the argument and before the prefix table, so "-sendto=X"
        // and "--sendto=X" both count. The 7 is the length of "sendto=", and a later one
        // overwrites an earlier one.
        const qsizetype at = argument.indexOf(QLatin1String("sendto="));
        if (at >= 0) {
            m_sendTo = argument.mid(at + 7);
            continue;
        }
        struct Valued {
            const char* prefix;
            QString* value;
        };
        const Valued valued[] = { { "-format=", &m_format }, { "-profile=", &m_profile }, { "-source=", &m_source },
            { "-drive=", &m_drive }, { "-items=", &m_items }, { "-search=", &m_search }, { "--complete=", &m_complete } };
        // The first prefix that matches wins, and the value is the rest of the argument, which may
        // be empty. A repeated switch keeps its last value.
        auto it = std::find_if(std::begin(valued), std::end(valued), [&](const Valued& v) { return argument.startsWith(QLatin1String(v.prefix)); });
        if (it != std::end(valued)) {
            *it->value = argument.mid(qsizetype(qstrlen(it->prefix)));
            continue;
        }
        if (argument == QLatin1String("-list")) {
            m_list = true;
            continue;
        }
        if (argument == QLatin1String("-nolookup")) {
            m_noLookup = true;
            continue;
        }
        m_error = QStringLiteral("unknown switch \"%1\" (a file whose name begins with '-' goes after \"--\")").arg(argument);
        return false;
    }
    // An empty -items text, including "-items=", skips the check, which leaves every item chosen.
    return m_items.isEmpty() || ParseItems(m_items, &m_itemPositions, &m_error);
}

bool CExCommandLineInfo::ParseItems(const QString& text, QList<int>* positions, QString* error)
{
    positions->clear();
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        bool okFirst = false, okLast = false;
        const int first = ends.value(0).toInt(&okFirst);
        // A lone number sets last to first and copies its ok flag through the comma operator.
        // "3-5" gives 3, 4, 5, while "5-3", "0", an empty part as in "1,,2" or "-2" (split at its
        // '-') fail.
        const int last = ends.size() == 2 ? ends[1].toInt(&okLast) : (okLast = okFirst, first);
        if (ends.size() > 2 || !okFirst || !okLast || first < 1 || last < first) {
            *error = QStringLiteral("bad item list \"%1\": give positions from 1, like 1,3-5").arg(text);
            return false;
        }
        for (int p = first; p <= last && p - first < 100000; ++p)
            positions->append(p);
    }
    std::sort(positions->begin(), positions->end());
    positions->erase(std::unique(positions->begin(), positions->end()), positions->end());
    return true;
}

QString CExCommandLineInfo::Usage()
{
    return QStringLiteral(
        "usage: vidlume [ITEM...]\n"
        "       vidlume -sendto=TARGET [-format=NAME] [-profile=NAME] [-source=NAME] [-drive=E:] [-items=1,3-5] [--] ITEM...\n"
        "       vidlume -list [-source=NAME] [-drive=E:] [-search=TEXT] [--] [ITEM...]\n"
        "  -nolookup: an audio CD without CD-Text keeps its tracks' numbers, no music database is asked\n"
        "  -drive with -sendto=Netbook picks the stick (E: or E)\n"
        "  ITEM: a file or folder of the computer (the \"My Computer\" source), nothing for a disc,\n"
        "        the web address of a video or playlist (-source=\"YouTube\", or -search=TEXT instead)\n");
}

} // namespace vidlume
