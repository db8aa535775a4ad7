/*
 * Keeps the user's choices for each disc in one JSON file in the application data folder. Each
 * disc has one object under its key, holding the chosen release and its titles by track position.
 * Read and Write both read the whole file. Write puts the disc's entry back, or removes it when
 * the choice is empty, then replaces the file in one commit.
 */
#include "CDiscNames.h"

#include "platform/shell/CShell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace vidlume {

namespace {
    QJsonObject ReadAll()
    {
        QFile file(CDiscNames::FilePath());
        // A missing file, or one that is not a JSON object, reads as no discs.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
} // namespace

QString CDiscNames::FilePath()
{
    return CShell::GetAppDataFolder() + QStringLiteral("/Norvex/DiscNames.json");
}

CDiscNames::CChoice CDiscNames::Read(const QString& key)
{
    CChoice choice;
    if (key.isEmpty())
        return choice;
    const QJsonObject disc = ReadAll().value(key).toObject();
    choice.release = disc.value(QLatin1String("release")).toString();
    const QJsonObject titles = disc.value(QLatin1String("titles")).toObject();
    for (auto it = titles.begin(); it != titles.end(); ++it) {
        bool number = false;
        const int position = it.key().toInt(&number);
        // Non-numeric keys, positions outside 0 to 98 and non-string titles are skipped; key "3"
        // with "Intro" becomes position 3.
        if (number && position >= 0 && position < 99 && it.value().isString())
            choice.titles.insert(position, it.value().toString());
    }
    return choice;
}

bool CDiscNames::Write(const QString& key, const CChoice& choice, QString* error)
{
    if (key.isEmpty()) {
        *error = QStringLiteral("the disc has no key to keep its names under");
        return false;
    }
    QJsonObject all = ReadAll();
    // An empty choice removes the disc's entry rather than keeping an empty object.
    if (choice.IsEmpty()) {
        all.remove(key);
    } else {
        QJsonObject titles;
        for (auto it = choice.titles.cbegin(); it != choice.titles.cend(); ++it)
            titles.insert(QString::number(it.key()), it.value());
        QJsonObject disc;
        // Empty parts are left out, so an entry holds only what was chosen.
        if (!choice.release.isEmpty())
            disc.insert(QLatin1String("release"), choice.release);
        if (!titles.isEmpty())
            disc.insert(QLatin1String("titles"), titles);
        all.insert(key, disc);
    }
    const QString path = FilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("the folder %1 cannot be made").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // QSaveFile writes a separate file and replaces the old one only on commit, so a failed write
    // leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(all).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace vidlume
