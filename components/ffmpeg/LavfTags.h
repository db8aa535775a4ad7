#pragma once
// Tags between CMediaTags and libavformat: read from a container that was opened, and written by
// its muxers (MP4 atoms, ASF attributes) or as the bytes of the tag blocks that our own writers
// put into their files (ID3v2.4 and ID3v1 for MP3, a LIST INFO chunk for Wave).

#include "components/ffmpeg/FFmpegHolders.h"
#include "platform/graph/MediaTags.h"

#include <cstdint>
#include <vector>

namespace vidlume {

// The tags of an opened container: the container's own, then those of its first audio stream
// (Ogg keeps them there) for fields the container lacks; Vorbis comments' separate totals
// ("TRACKTOTAL") are joined to their numbers ("3/12"). The cover is the first attached picture in
// JPEG or PNG.
CMediaTags TagsOfFormat(const AVFormatContext* format);

// The fields into a muxer's dictionary (the muxer translates them to its own names).
void SetMuxerTags(AVDictionary** metadata, const CMediaTags& tags);

// The cover as an attached-picture stream of an output context, for muxers that write one (MP4's
// covr atom, ID3's APIC); its packet is CoverPacket. -1 when there is no cover or it is neither a
// JPEG nor a PNG whose header gives its size; an AVERROR when the stream cannot be added.
int AddCoverStream(AVFormatContext* format, const CMediaTags& tags);
AVPacketPtr CoverPacket(const CMediaTags& tags, int streamIndex);

// An ID3v2.4 tag (UTF-8 text frames and the cover as APIC) as libavformat's MP3 muxer writes it;
// empty when there is nothing to write or it cannot be made.
std::vector<uint8_t> Id3v2Tag(const CMediaTags& tags);
// The 128-byte ID3v1 tag for the end of an MP3; a text that Latin-1 cannot hold is left out of it
// (the ID3v2 tag has it), one that is too long is cut at 30 characters. Empty without tags.
std::vector<uint8_t> Id3v1Tag(const CMediaTags& tags);
// A RIFF "LIST" chunk of type "INFO" (title, artist, album, date, genre, comment, track; UTF-8),
// padded to an even size; empty without any of those.
std::vector<uint8_t> RiffInfoChunk(const CMediaTags& tags);

} // namespace vidlume
