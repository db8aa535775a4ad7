/*
 * Presents a browsable tree of places over the file system, each place being a list of ids. Depth
 * 0 is the root, listing Home, the standard user folders and the Computer item; Computer lists the
 * file system root and the mounted drives; deeper items are folder and file names encoded under
 * one of those. Enumerate, GetDisplayName, IsFolder and GetIcon resolve an item through the same
 * two fixed lists. FromPath goes the other way: it chooses the deepest listed root that holds a
 * path and encodes the rest of the path name by name.
 */
#include "CShellFolder.h"

#include "platform/drives/CDriveTable.h"
#include "platform/files/FileNames.h"

#include <QCollator>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace vidlume {

namespace {

// Empty stays empty, which callers treat as no path; anything else becomes absolute and loses '.',
// '..' and doubled slashes, so paths from different sources compare equal as strings.
QString CleanDir(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Compares whole path components: with folder "/data/photos", the folder itself and
// "/data/photos/a" match, but "/data/photos2" does not. The root is handled apart because "/" plus
// '/' would give "//", which no clean path starts with.
bool IsBelowOrEqual(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

QList<CShellChild> CShellFolder::RootChildren()
{
    QList<CShellChild> children;
    const QString home = CleanDir(QDir::homePath());
    if (QFileInfo(home).isDir())
        children.append({ EncodeFileName(home), QStringLiteral("Home"), true, home });
    const QStandardPaths::StandardLocation places[] = {
        QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
        QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation,
    };
    // Each standard folder joins once: it is skipped when unset, missing, equal to Home, or
    // already listed under another location that resolves to the same path.
    for (const auto place : places) {
        const QString path = CleanDir(QStandardPaths::writableLocation(place));
        if (path.isEmpty() || path == home || !QFileInfo(path).isDir())
            continue;
        if (std::any_of(children.begin(), children.end(), [&](const CShellChild& c) { return c.path == path; }))
            continue;
        children.append({ EncodeFileName(path), QFileInfo(path).fileName(), true, path });
    }
    // Computer comes last and has an empty path, which FromPath relies on to leave it out of its
    // search.
    children.append({ CNameSpaceItem::kComputerItem, QStringLiteral("Computer"), true, {} });
    return children;
}

QList<CShellChild> CShellFolder::ComputerChildren()
{
    // The file system root is always first; a drive whose root is "/" or matches an earlier entry
    // is skipped, and one without a label is named after its last path component.
    QList<CShellChild> children { { QByteArrayLiteral("/"), QStringLiteral("File System"), true, QStringLiteral("/") } };
    for (const Drive& drive : CDriveTable::Current()) {
        const QString root = CleanDir(drive.root);
        if (root.isEmpty() || root == QLatin1String("/") || !QFileInfo(root).isDir())
            continue;
        if (std::any_of(children.begin(), children.end(), [&](const CShellChild& c) { return c.path == root; }))
            continue;
        const QString name = drive.label.isEmpty() ? QFileInfo(root).fileName() : drive.label;
        children.append({ EncodeFileName(root), name, true, root });
    }
    return children;
}

bool CShellFolder::Enumerate(const CNameSpaceItem& place, bool folders, bool nonFolders, QList<CShellChild>* children)
{
    // The output is cleared first, so a false return (an item with no path, or a folder that
    // cannot be listed) leaves it empty.
    children->clear();
    QList<CShellChild> all;
    if (place.GetDepth() == 0) {
        all = RootChildren();
    } else if (place.IsComputer()) {
        all = ComputerChildren();
    } else {
        const QString path = place.GetPath();
        QList<FolderEntry> entries;
        if (path.isEmpty() || !ListFolder(path, &entries))
            return false;
        // Avoids "//" when the folder listed is the root itself.
        const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        for (const FolderEntry& entry : entries) {
            // Names starting with '.' are treated as hidden and are never listed.
            if (entry.name.startsWith(QLatin1Char('.')))
                continue;
            all.append({ EncodeFileName(entry.name), entry.name, entry.folder, prefix + entry.name });
        }
        // Numeric, case-insensitive order puts "img2" before "img10" and "B" after "a"; the two
        // fixed lists above are not sorted and keep their own order.
        QCollator collator;
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(all.begin(), all.end(), [&](const CShellChild& a, const CShellChild& b) { return collator.compare(a.displayName, b.displayName) < 0; });
    }
    for (CShellChild& child : all) {
        // A child passes only if its kind was asked for; asking for neither kind returns true with
        // an empty list.
        if (child.folder ? folders : nonFolders)
            children->append(std::move(child));
    }
    return true;
}

QString CShellFolder::GetDisplayName(const CNameSpaceItem& place)
{
    if (place.GetDepth() == 0)
        return QStringLiteral("Places");
    // Top-level places and drives under Computer are named by their entry in the parent's list,
    // such as "Home" or a drive label; "/" would otherwise get an empty file name.
    if (place.GetDepth() == 1 || (place.GetDepth() == 2 && place.GetList().front() == CNameSpaceItem::kComputerItem)) {
        CNameSpaceItem parent = place;
        parent.RemoveLast();
        const QList<CShellChild> siblings = parent.GetDepth() == 0 ? RootChildren() : ComputerChildren();
        for (const CShellChild& sibling : siblings) {
            if (sibling.id == place.GetList().back())
                return sibling.displayName;
        }
    }
    const QString path = place.GetPath();
    // An item whose path no longer resolves falls back to its decoded last id.
    return path.isEmpty() ? DecodeFileName(place.GetList().back()) : QFileInfo(path).fileName();
}

bool CShellFolder::IsFolder(const CNameSpaceItem& place)
{
    if (place.GetDepth() == 0 || place.IsComputer())
        return true;
    const QString path = place.GetPath();
    // Qualified so the free function is called rather than this static member, which hides it.
    return !path.isEmpty() && vidlume::IsFolder(path);
}

CNameSpaceItem CShellFolder::FromPath(const QString& path)
{
    const QString clean = CleanDir(path);
    if (clean.isEmpty())
        return {};
    // The deepest user folder or volume that holds the path names its first items.
    ItemIdList best;
    QString bestRoot;
    // Keeps the candidate with the longest root; on equal length the first one seen stays.
    // Example: with Home at "/home/u" and Pictures at "/home/u/Pictures", "/home/u/Pictures/2020"
    // gives the Pictures id followed by the encoded "2020".
    const auto consider = [&](const ItemIdList& prefix, const QString& root) {
        if (IsBelowOrEqual(clean, root) && (bestRoot.isEmpty() || root.size() > bestRoot.size())) {
            best = prefix;
            bestRoot = root;
        }
    };
    for (const CShellChild& child : RootChildren()) {
        if (!child.path.isEmpty())
            consider({ child.id }, child.path);
    }
    // The "/" entry under Computer matches every absolute path, so a path outside the user folders
    // still maps below it.
    for (const CShellChild& child : ComputerChildren())
        consider({ CNameSpaceItem::kComputerItem, child.id }, child.path);
    if (bestRoot.isEmpty())
        return {};
    // The remainder begins with '/' or is empty; splitting with SkipEmptyParts drops the leading
    // empty part.
    const QString rest = clean.mid(bestRoot.size());
    for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        best.append(EncodeFileName(part));
    return CNameSpaceItem(best);
}

QIcon CShellFolder::GetIcon(const CNameSpaceItem& place)
{
    // Built on first use and shared by all later calls.
    static const QFileIconProvider provider;
    if (place.GetDepth() == 0)
        return provider.icon(QFileIconProvider::Desktop);
    if (place.IsComputer())
        return provider.icon(QFileIconProvider::Computer);
    if (place.GetDepth() == 2 && place.GetList().front() == CNameSpaceItem::kComputerItem)
        return provider.icon(QFileIconProvider::Drive);
    const QString path = place.GetPath();
    if (!path.isEmpty() && vidlume::IsFolder(path))
        return provider.icon(QFileIconProvider::Folder);
    return provider.icon(QFileIconProvider::File);
}

} // namespace vidlume
