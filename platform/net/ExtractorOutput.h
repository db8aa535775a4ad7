#pragma once
// Reading what the video extractor (yt-dlp) prints: the JSON of a search or of a page address
// (--dump-single-json with flat playlist entries), its progress lines and its error lines. Pure
// functions on bytes - nothing here runs the program - so any answer, however broken, can be
// tried on them.

#include <QByteArray>
#include <QString>

#include <vector>

namespace vidlume {

// One video the extractor names. The address is always an http:// or https:// address (entries
// without one are left out of a listing: there is nothing to download).
struct ExtractorEntry {
    QString title;
    QString description; // the description, or "uploader, m:ss" when the answer has none
    QString address;     // the video's page (or the media itself), for the browser and the download
    QString thumbnail;   // http(s) only, or empty
};

struct ExtractorListing {
    std::vector<ExtractorEntry> entries;
    // What the answer tells of the whole list: a playlist's count, -1 when it does not say
    // (a search never says).
    int total = -1;
};

// Reads --dump-single-json output: a playlist's "entries" in order, or the one video the answer
// describes. False, with the reason in words, when the text is no JSON object. Text that is not
// UTF-8 is read with replacement characters. At most maxEntries entries are kept.
bool ReadExtractorListing(const QByteArray& json, ExtractorListing* listing, QString* failure, int maxEntries = 1000);

// The fraction done a progress line tells (the template DownloadProgressTemplate gives), from 0
// to 1, or -1 when the line is no progress line or tells no size.
double ReadExtractorProgress(const QByteArray& line);
// The progress template of our download runs: "[progress] <done bytes> <total> <estimate>",
// sizes unknown to the extractor printed as NA.
const char* DownloadProgressTemplate();

// The extractor's own reason for a failure: the text of its last "ERROR: " line, without that
// prefix; empty when it printed none.
QString ReadExtractorError(const QByteArray& errorOutput);

} // namespace vidlume
