#pragma once
// The command line: plain arguments are items (files, or the source device's items); an argument
// that starts with '-' is a switch, and a switch containing "sendto=" names the target device the
// items go to (everything after the first "sendto="; a later one replaces an earlier one). A
// leading '/' is a path, not a switch; after "--" every argument is an item.
//   vidlume -sendto="Apple iPad" a.mp4 b.avi
// Beyond that, for scripts:
//   -source="NAME"   the source device by its display name (default "My Computer")
//   -drive=E:        the drive of a disc source; with -sendto="Netbook", the stick
//   -items=1,3-5     the source's items by their 1-based position in its list (default: all)
//   -format="NAME"   the target's format, -profile="NAME" its profile, by the names the target's
//                    boxes show (case ignored)
//   -search="TEXT"   the items are what a search of the source finds (the "YouTube" source)
//   -list            prints the source's items, one per line, and converts nothing
//   -nolookup        asks no music database for an audio CD's names (CD-Text is still read)
// Any other switch is a usage error. Not in the usage text, for the shell's completion:
//   --complete=WHAT  prints the names -sendto, -source, -format or -profile accept (WHAT is
//                    targets, sources, formats or profiles), one per line; formats and profiles
//                    are those of the -sendto target (and -format format) when given, else of all

#include <QList>
#include <QString>
#include <QStringList>

namespace vidlume {

class CExCommandLineInfo {
public:
    // Without the program's own name. False on a usage error, which m_error then tells.
    bool Parse(const QStringList& arguments);
    static QString Usage();

    QStringList m_files;
    QString m_sendTo;
    QString m_format;
    QString m_profile;
    QString m_source;
    QString m_drive;
    QString m_items;
    QString m_search;
    QList<int> m_itemPositions; // from m_items, when given
    bool m_list = false;
    bool m_noLookup = false;
    QString m_complete; // WHAT of --complete=WHAT; empty without it
    QString m_error;

private:
    // Positions from -items (1-based, ascending, no repeats); false and the reason on a bad list.
    static bool ParseItems(const QString& text, QList<int>* positions, QString* error);
};

} // namespace vidlume
