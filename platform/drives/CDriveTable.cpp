/*
 * Builds the drive-letter table, either from VIDLUME_DRIVES (ParseOverride) or from the kernel
 * (Detect). Detect takes each mounted volume from the mount table and resolves it through /sys to
 * its device and whole disk. It then adds optical devices that have nothing mounted, sorts them by
 * kind and device name, and hands out letters from D, with labels taken from the by-label links.
 * Current chooses between the two sources on every call. The listing and lookup functions each
 * call Current and then filter or sort its result. The only state shared between calls is the set
 * of override errors already printed, which a mutex guards.
 */
#include "CDriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace vidlume {

namespace {

    // Only these exact lower-case words are accepted, so "Optical" is rejected.
    std::optional<DriveType> ParseType(const QString& name)
    {
        if (name == QLatin1String("optical"))
            return DriveType::Optical;
        if (name == QLatin1String("removable"))
            return DriveType::Removable;
        if (name == QLatin1String("fixed"))
            return DriveType::Fixed;
        if (name == QLatin1String("burner"))
            return DriveType::Burner;
        return std::nullopt;
    }

    QString ReadLine(const QString& path)
    {
        QFile f(path);
        // An unreadable file gives an empty string, which no caller's comparison matches.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readLine()).trimmed();
    }

    // Mount tables escape blanks, tabs, new lines and backslashes as \ooo octal.
    QString UnescapeOctal(const QByteArray& s)
    {
        QByteArray out;
        for (qsizetype i = 0; i < s.size(); ++i) {
            // "My\040Disk" becomes "My Disk". Bytes are collected first and only decoded as UTF-8
            // at the end, so multibyte names survive.
            if (s[i] == '\\' && i + 3 < s.size()) {
                bool ok = false;
                int v = s.mid(i + 1, 3).toInt(&ok, 8);
                if (ok) {
                    out += char(v);
                    i += 3;
                    continue;
                }
            }
            out += s[i];
        }
        return QString::fromUtf8(out);
    }

    // udev writes labels with unsafe characters as \xHH.
    QString UnescapeHex(const QString& s)
    {
        QByteArray in = s.toUtf8(), out;
        for (qsizetype i = 0; i < in.size(); ++i) {
            // "My\x20Stick" becomes "My Stick". Adding 3 here, plus the loop's own step, skips all
            // four characters of the escape.
            if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
                bool ok = false;
                int v = in.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    out += char(v);
                    i += 3;
                    continue;
                }
            }
            out += in[i];
        }
        return QString::fromUtf8(out);
    }

    struct Mount {
        QString majorMinor;
        QString mountPoint;
    };

    QList<Mount> ReadMounts(const QString& mountInfo)
    {
        QList<Mount> mounts;
        QFile f(mountInfo);
        if (!f.open(QIODevice::ReadOnly))
            return mounts;
        for (const QByteArray& line : f.readAll().split('\n')) {
            QList<QByteArray> fields = line.split(' ');
            // id parent major:minor root mount-point options [optional...] - fstype source super
            if (fields.size() < 10)
                continue;
            if (fields[3] != "/") // bind mount of a sub-folder: the volume shows up elsewhere
                continue;
            // Field 2 is major:minor and field 4 is the mount point.
            mounts.append({ QString::fromLatin1(fields[2]), UnescapeOctal(fields[4]) });
        }
        return mounts;
    }

    struct BlockDevice {
        QString name;       // sda1, sr0
        QString disk;       // sda, sr0
        bool optical = false;
        bool removable = false;
    };

    // Resolves /sys/dev/block/M:m to the device and its whole disk.
    std::optional<BlockDevice> Describe(const QString& sysRoot, const QString& majorMinor)
    {
        QString link = sysRoot + QStringLiteral("/dev/block/") + majorMinor;
        QFileInfo fi(link);
        if (!fi.exists())
            return std::nullopt;
        // The /sys/dev/block entry is a link, and canonicalFilePath follows it to the device's own
        // directory.
        QString dir = fi.canonicalFilePath();
        BlockDevice dev;
        dev.name = QFileInfo(dir).fileName();
        // A partition's directory holds a "partition" file and sits inside its disk's directory,
        // so sda1 gives the disk sda.
        QString diskDir = QFile::exists(dir + QStringLiteral("/partition")) ? QFileInfo(dir).absolutePath() : dir;
        dev.disk = QFileInfo(diskDir).fileName();
        // Loop, RAM and compressed-RAM devices are not volumes a user plugs in or owns.
        if (dev.disk.startsWith(QLatin1String("loop")) || dev.disk.startsWith(QLatin1String("ram"))
            || dev.disk.startsWith(QLatin1String("zram")))
            return std::nullopt;
        // A device counts as optical when its disk name starts with "sr" or its device/type file
        // reads 5.
        dev.optical = dev.disk.startsWith(QLatin1String("sr")) || ReadLine(diskDir + QStringLiteral("/device/type")) == QLatin1String("5");
        dev.removable = ReadLine(diskDir + QStringLiteral("/removable")) == QLatin1String("1");
        return dev;
    }

    QHash<QString, QString> ReadLabels(const QString& byLabel)
    {
        QHash<QString, QString> labels; // device name -> label
        QDir dir(byLabel);
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& e : entries) {
            if (!e.isSymLink())
                continue;
            // Keyed by the link target's file name, such as sdb1. When two labels point at one
            // device, the later entry listed wins.
            labels.insert(QFileInfo(e.symLinkTarget()).fileName(), UnescapeHex(e.fileName()));
        }
        return labels;
    }

    // Sets the order of kinds in Detect's table. Detect never produces Burner, and 4 is reached by
    // no listed value.
    int Rank(DriveType t)
    {
        switch (t) {
        case DriveType::Optical: return 0;
        case DriveType::Removable: return 1;
        case DriveType::Fixed: return 2;
        case DriveType::Burner: return 3;
        }
        return 4;
    }

} // namespace

QString CDriveTable::TypeName(DriveType type)
{
    switch (type) {
    case DriveType::Optical: return QStringLiteral("optical");
    case DriveType::Removable: return QStringLiteral("removable");
    case DriveType::Fixed: return QStringLiteral("fixed");
    case DriveType::Burner: return QStringLiteral("burner");
    }
    return {};
}

QList<Drive> CDriveTable::ParseOverride(const QString& text, QStringList* errors)
{
    QList<Drive> drives;
    auto fail = [&](const QString& entry, const char* why) {
        if (errors)
            errors->append(QStringLiteral("VIDLUME_DRIVES: ignoring \"%1\": %2").arg(entry, QLatin1String(why)));
    };
    // Entries are split on every comma, so a path cannot contain one.
    const QStringList entries = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& raw : entries) {
        QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        qsizetype eq = entry.indexOf(QLatin1Char('='));
        qsizetype colon = entry.indexOf(QLatin1Char(':'), eq + 1);
        // The '=' must be the second character, so the letter is exactly one character. The first
        // ':' after it ends the type, so "e=optical:/srv/a:b" gives E, optical and "/srv/a:b".
        if (eq != 1 || colon < 0) {
            fail(entry, "expected LETTER=TYPE:PATH");
            continue;
        }
        QChar letter = entry[0].toUpper();
        // A to Z pass here, but the listing functions later keep only D to Z.
        if (letter < QLatin1Char('A') || letter > QLatin1Char('Z')) {
            fail(entry, "the drive letter must be A to Z");
            continue;
        }
        auto type = ParseType(entry.mid(eq + 1, colon - eq - 1).trimmed());
        if (!type) {
            fail(entry, "the type must be optical, removable, fixed or burner");
            continue;
        }
        QString path = entry.mid(colon + 1).trimmed();
        if (!QDir::isAbsolutePath(path)) {
            fail(entry, "the path must be absolute");
            continue;
        }
        // When a letter repeats, the first entry keeps it.
        if (std::any_of(drives.begin(), drives.end(), [&](const Drive& d) { return d.letter == letter; })) {
            fail(entry, "the drive letter is given twice");
            continue;
        }
        // cleanPath drops trailing slashes and "." or ".." parts, which FindByPath's prefix test
        // relies on.
        path = QDir::cleanPath(path);
        QFileInfo fi(path);
        Drive d;
        d.letter = letter;
        d.type = *type;
        // A burner's path is the file its blank disc is written into; it holds no medium to read.
        d.root = *type == DriveType::Burner ? QString() : path;
        d.device = path;
        // A folder gives its own name, and a file its name without the last extension, so
        // "/srv/disc.cue" gives "disc".
        d.label = fi.isDir() ? fi.fileName() : fi.completeBaseName();
        drives.append(d);
    }
    return drives;
}

QList<Drive> CDriveTable::Detect(const SystemPaths& paths)
{
    struct Found {
        DriveType type;
        QString device;
        QString root;
    };
    QList<Found> found;
    // Device names already taken, so each device gets one entry, and the first mount listed
    // supplies its root.
    QSet<QString> seen;

    for (const Mount& m : ReadMounts(paths.mountInfo)) {
        auto dev = Describe(paths.sysRoot, m.majorMinor);
        if (!dev || seen.contains(dev->name))
            continue;
        seen.insert(dev->name);
        DriveType type = dev->optical ? DriveType::Optical : dev->removable ? DriveType::Removable : DriveType::Fixed;
        found.append({ type, dev->name, m.mountPoint });
    }
    // Optical drives count even with the tray empty or an audio CD inside (nothing mounted).
    QDir classBlock(paths.sysRoot + QStringLiteral("/class/block"));
    // Optical devices with nothing mounted are added with an empty root.
    const QStringList names = classBlock.entryList({ QStringLiteral("sr*") }, QDir::AllEntries | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!seen.contains(name)) {
            seen.insert(name);
            found.append({ DriveType::Optical, name, QString() });
        }
    }

    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (Rank(a.type) != Rank(b.type))
            return Rank(a.type) < Rank(b.type);
        if (a.device.size() != b.device.size()) // sr2 before sr10, sda before sdaa
            return a.device.size() < b.device.size();
        return a.device < b.device;
    });

    QHash<QString, QString> labels = ReadLabels(paths.byLabel);
    QList<Drive> drives;
    // Letters run from D to Z, so at most 23 drives get one and the rest are dropped.
    char letter = 'D';
    for (const Found& f : found) {
        if (letter > 'Z')
            break;
        Drive d;
        d.letter = QLatin1Char(letter++);
        d.type = f.type;
        d.root = f.root;
        d.device = QStringLiteral("/dev/") + f.device;
        // A device with no by-label link gets an empty label.
        d.label = labels.value(f.device);
        drives.append(d);
    }
    return drives;
}

QList<Drive> CDriveTable::Current()
{
    QByteArray env = qgetenv("VIDLUME_DRIVES");
    // Only an unset variable falls back to Detect. A variable that is set but empty parses to no
    // drives at all.
    if (env.isNull())
        return Detect();
    QStringList errors;
    QList<Drive> drives = ParseOverride(QString::fromLocal8Bit(env), &errors);
    // These statics last across calls, so each distinct error is printed once per process. The
    // mutex keeps concurrent callers from racing on the set.
    static QMutex lock;
    static QSet<QString> reported;
    QMutexLocker guard(&lock);
    for (const QString& e : errors) {
        if (!reported.contains(e)) {
            reported.insert(e);
            std::fprintf(stderr, "%s\n", e.toLocal8Bit().constData());
        }
    }
    return drives;
}

QList<Drive> CDriveTable::OpticalDrives()
{
    QList<Drive> optical;
    for (const Drive& drive : Current())
        if (drive.type == DriveType::Optical && drive.letter >= QLatin1Char('D') && drive.letter <= QLatin1Char('Z'))
            optical.append(drive);
    std::sort(optical.begin(), optical.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return optical;
}

QList<Drive> CDriveTable::RemovableDrives()
{
    QList<Drive> removable;
    for (const Drive& drive : Current())
        if (drive.type == DriveType::Removable && !drive.root.isEmpty() && QFileInfo(drive.root).isDir() && drive.letter >= QLatin1Char('D') && drive.letter <= QLatin1Char('Z'))
            removable.append(drive);
    std::sort(removable.begin(), removable.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return removable;
}

std::optional<Drive> CDriveTable::FindByLetter(QChar letter)
{
    for (const Drive& d : Current())
        if (d.letter == letter.toUpper())
            return d;
    return std::nullopt;
}

std::optional<Drive> CDriveTable::FindByPath(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    std::optional<Drive> best;
    for (const Drive& d : Current()) {
        if (d.root.isEmpty())
            continue;
        // The root plus '/' is used as the prefix, so "/media/a" does not claim "/media/ab". A
        // root that already ends in '/', such as "/", is used as it is.
        bool inside = clean == d.root || clean.startsWith(d.root.endsWith(QLatin1Char('/')) ? d.root : d.root + QLatin1Char('/'));
        // The longest root wins: with roots "/" and "/media/stick", the path "/media/stick/x"
        // gives the stick. On equal lengths the first drive stays.
        if (inside && (!best || d.root.size() > best->root.size()))
            best = d;
    }
    return best;
}

QList<Drive> CDriveTable::BurnerDrives()
{
    QList<Drive> burners;
    for (const Drive& drive : Current()) {
        // Detected optical drives always have a /dev/ device. An override optical entry counts
        // only when its path is under /dev/, so folder and image entries elsewhere are left out.
        const bool realDrive = drive.type == DriveType::Optical && drive.device.startsWith(QLatin1String("/dev/"));
        if ((drive.type == DriveType::Burner || realDrive) && drive.letter >= QLatin1Char('D') && drive.letter <= QLatin1Char('Z'))
            burners.append(drive);
    }
    std::sort(burners.begin(), burners.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return burners;
}

} // namespace vidlume
