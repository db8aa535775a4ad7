/*
 * Turns yt-dlp's printed output into values: a JSON listing into ExtractorEntry records, a
 * progress line into a fraction, and error output into the last error message.
 * ReadExtractorListing parses the document and sends either each playlist entry or the root object
 * through ReadEntry. ReadEntry keeps an entry only when it has an http(s) address, and fills the
 * title, description and thumbnail from fallbacks. DownloadProgressTemplate and
 * ReadExtractorProgress must agree on the four-word progress format.
 */
#include "ExtractorOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QUrl>
#include <QByteArrayView>

#include <cmath>
#include <limits>

namespace vidlume {

namespace {
    // Cap in characters on a description, and on the uploader name that stands in for a missing
    // description.
    constexpr qsizetype kMaxDescription = 300;

    // The same test as CVideoExtractor::IsWebAddress, except that the text is not trimmed first.
    bool IsWebAddress(const QString& text)
    {
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    }

    // Empty for a missing key and for any non-string value, so a numeric "id" gives no title.
    QString Text(const QJsonObject& object, const char* key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? value.toString() : QString();
    }

    // Empty for NaN, negative values and anything above 1e7 seconds. Otherwise the value is
    // rounded to the nearest second: 3725.4 gives "1:02:05" and 65 gives "1:05".
    QString FormatDuration(double seconds)
    {
        if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e7)
            return {};
        const qint64 whole = qint64(seconds + 0.5);
        const qint64 h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
        return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    }

    // The smallest picture does for a row 64 pixels wide; the extractor lists them worst first.
    QString Thumbnail(const QJsonObject& object)
    {
        // A missing or non-array "thumbnails" reads as an empty array, which falls through to the
        // single "thumbnail" field.
        const QJsonArray pictures = object.value(QLatin1String("thumbnails")).toArray();
        for (const QJsonValue& picture : pictures) {
            const QString url = Text(picture.toObject(), "url");
            if (IsWebAddress(url))
                return url;
        }
        const QString single = Text(object, "thumbnail");
        return IsWebAddress(single) ? single : QString();
    }

    // The first key in the order shown whose value is an http(s) address becomes the address.
    // Without one, the entry is refused and the other fields are not read.
    bool ReadEntry(const QJsonObject& object, ExtractorEntry* entry)
    {
        // A flat entry names its page in "url"; a resolved video in "webpage_url".
        for (const char* key : { "webpage_url", "url", "original_url" }) {
            const QString address = Text(object, key);
            if (IsWebAddress(address)) {
                entry->address = address;
                break;
            }
        }
        if (entry->address.isEmpty())
            return false;
        entry->title = Text(object, "title").simplified();
        // Falls back to the id only when the title is missing or blank; both may be empty.
        if (entry->title.isEmpty())
            entry->title = Text(object, "id").simplified();
        entry->description = Text(object, "description").simplified().left(kMaxDescription);
        // The fallback holds the first non-empty of uploader or channel, then the formatted
        // duration, joined by ", ": for example "Some Channel, 4:05". With neither, the
        // description stays empty.
        if (entry->description.isEmpty()) {
            QStringList parts;
            for (const char* key : { "uploader", "channel" }) {
                const QString who = Text(object, key).simplified();
                if (!who.isEmpty()) {
                    parts << who.left(kMaxDescription);
                    break;
                }
            }
            // The duration counts only when it is a JSON number that FormatDuration accepts; a
            // duration given as a string is ignored.
            const QJsonValue duration = object.value(QLatin1String("duration"));
            if (duration.isDouble() && !FormatDuration(duration.toDouble()).isEmpty())
                parts << FormatDuration(duration.toDouble());
            entry->description = parts.join(QLatin1String(", "));
        }
        entry->thumbnail = Thumbnail(object);
        return true;
    }
} // namespace

bool ReadExtractorListing(const QByteArray& json, ExtractorListing* listing, QString* failure, int maxEntries)
{
    *listing = {};
    QJsonParseError error {};
    // Bytes that are no UTF-8 (a title of a site that sends Latin-1) become replacement
    // characters; the JSON reader would refuse the whole answer.
    const QByteArray text = QByteArrayView(json).isValidUtf8() ? json : QString::fromUtf8(json).toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // An empty or blank answer reports "no answer". Broken JSON reports the parser's message, and
    // valid JSON that is not an object, such as an array, reports "no JSON object".
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *failure = json.trimmed().isEmpty() ? QStringLiteral("The extractor gave no answer.")
                                            : QStringLiteral("The extractor's answer is not what it should be (%1).")
                                                  .arg(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("no JSON object"));
        return false;
    }
    const QJsonObject root = document.object();
    const QJsonValue entries = root.value(QLatin1String("entries"));
    // A root marked as a playlist but without an "entries" array takes this branch too, and
    // succeeds with no entries.
    if (entries.isArray() || Text(root, "_type") == QLatin1String("playlist")) {
        for (const QJsonValue& value : entries.toArray()) {
            // The cap is checked before each entry, so a maxEntries of 0 or less keeps nothing.
            // Skipped entries do not count toward the cap.
            if (int(listing->entries.size()) >= maxEntries)
                break;
            ExtractorEntry entry;
            if (value.isObject() && ReadEntry(value.toObject(), &entry))
                listing->entries.push_back(std::move(entry));
        }
        const QJsonValue count = root.value(QLatin1String("playlist_count"));
        // playlist_count is clamped to INT_MAX: a count of 3e9 gives 2147483647. A negative or
        // non-numeric count leaves the total at -1.
        if (count.isDouble() && count.toDouble() >= 0)
            listing->total = count.toDouble() >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(count.toDouble());
        return true;
    }
    // A single video: the total is 1 when it is kept, and 0 when it has no web address or
    // maxEntries is not positive. Both cases still return true.
    ExtractorEntry entry;
    if (ReadEntry(root, &entry) && maxEntries > 0)
        listing->entries.push_back(std::move(entry));
    listing->total = int(listing->entries.size());
    return true;
}

const char* DownloadProgressTemplate()
{
    // The "download:" prefix applies the template to download progress only; the extractor prints
    // NA for an unknown size.
    return "download:[progress] %(progress.downloaded_bytes)s %(progress.total_bytes)s %(progress.total_bytes_estimate)s";
}

// Needs exactly four space-separated words. "[progress] 500 NA 2000" gives 0.25, because the NA
// total fails to parse and the estimate is used. A downloaded count above the total is capped at
// 1.
double ReadExtractorProgress(const QByteArray& line)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 4 || words[0] != "[progress]")
        return -1;
    bool ok = false;
    const double done = words[1].toDouble(&ok);
    if (!ok || !std::isfinite(done) || done < 0)
        return -1;
    for (int i : { 2, 3 }) {
        bool known = false;
        const double total = words[i].toDouble(&known);
        if (known && std::isfinite(total) && total > 0)
            return std::min(done / total, 1.0);
    }
    return -1;
}

// Every "ERROR: " line overwrites the previous one, so the last one wins. mid(7) drops the
// 7-character prefix, and trimming each line first also removes a '\r' left by CRLF endings.
QString ReadExtractorError(const QByteArray& errorOutput)
{
    QString reason;
    for (const QByteArray& line : errorOutput.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.startsWith("ERROR: "))
            reason = QString::fromUtf8(text.mid(7)).trimmed();
    }
    return reason;
}

} // namespace vidlume
