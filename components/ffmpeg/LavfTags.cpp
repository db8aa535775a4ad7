/*
 * Moves tags between AVDictionary metadata and CMediaTags in both directions. Reading fills each
 * field only once, so the first dictionary read wins over later ones. Writing either hands fields
 * to a muxer, adds a cover stream whose index CoverPacket needs, or builds tag bytes. Id3v2Tag
 * runs the MP3 muxer into a memory buffer and keeps only its header, while Id3v1Tag and
 * RiffInfoChunk lay out their bytes by hand.
 */
#include "LavfTags.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" {
#include <libavutil/opt.h>
}

namespace vidlume {

namespace {
    const char* Lookup(const AVDictionary* metadata, const char* key)
    {
        const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
        // An empty value counts as absent, so it never fills a field.
        return entry && entry->value && *entry->value ? entry->value : nullptr;
    }

    // A number and a total kept apart (Vorbis comments' TRACKTOTAL) made one "3/12".
    void JoinTotal(CMediaTags* tags, const char* key, const AVDictionary* metadata, const char* total1, const char* total2)
    {
        const std::string& number = tags->Get(key);
        // A field that already holds a total is left alone; for example, track "3" with tracktotal
        // "12" becomes "3/12". av_dict_get without AV_DICT_MATCH_CASE ignores case, so
        // "TRACKTOTAL" matches too.
        if (number.empty() || number.find('/') != std::string::npos)
            return;
        const char* total = Lookup(metadata, total1);
        if (!total)
            total = Lookup(metadata, total2);
        if (total)
            tags->Set(key, number + "/" + total);
    }

    void ReadFields(const AVDictionary* metadata, CMediaTags* tags)
    {
        static constexpr struct {
            const char* key;
            const char* alias;
        } kAliases[] = { { "date", "year" }, { "album_artist", "albumartist" }, { "album_artist", "album artist" } };
        for (std::string_view key : CMediaTags::kKeys) {
            // A field that is already set is kept, which makes the container's values win when the
            // audio stream's dictionary is read second.
            if (!tags->Get(key).empty())
                continue;
            if (const char* value = Lookup(metadata, std::string(key).c_str()))
                tags->Set(key, value);
        }
        // Aliases only fill gaps, so "albumartist" wins over "album artist" when both are present.
        for (const auto& alias : kAliases)
            if (tags->Get(alias.key).empty())
                if (const char* value = Lookup(metadata, alias.alias))
                    tags->Set(alias.key, value);
        JoinTotal(tags, "track", metadata, "tracktotal", "totaltracks");
        JoinTotal(tags, "disc", metadata, "disctotal", "totaldiscs");
    }

    AVCodecID PictureCodec(const std::vector<uint8_t>& picture)
    {
        static const uint8_t kJpeg[] = { 0xFF, 0xD8, 0xFF };
        static const uint8_t kPng[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
        // The data must be longer than the signature, so a bare signature is not taken as a
        // picture.
        if (picture.size() > sizeof kPng && std::memcmp(picture.data(), kPng, sizeof kPng) == 0)
            return AV_CODEC_ID_PNG;
        if (picture.size() > sizeof kJpeg && std::memcmp(picture.data(), kJpeg, sizeof kJpeg) == 0)
            return AV_CODEC_ID_MJPEG;
        return AV_CODEC_ID_NONE;
    }

    // Reads the bytes most significant first; for example, bytes 0x01 0x02 give 258.
    uint32_t BigEndian(const uint8_t* p, int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | p[i];
        return v;
    }

    // The picture's size from its header (muxers want one for every picture stream); false when
    // the header does not say.
    bool PictureSize(const std::vector<uint8_t>& picture, AVCodecID codec, int* width, int* height)
    {
        const uint8_t* p = picture.data();
        const size_t size = picture.size();
        if (codec == AV_CODEC_ID_PNG) {
            // The signature, then the IHDR chunk: its length, "IHDR", width, height.
            if (size < 24 || std::memcmp(p + 12, "IHDR", 4) != 0)
                return false;
            *width = int(BigEndian(p + 16, 4));
            *height = int(BigEndian(p + 20, 4));
        } else {
            // The JPEG segments up to the first start of frame (SOF0..SOF15 but DHT, JPG, DAC).
            size_t i = 2;
            for (;;) {
                if (i + 4 > size || p[i] != 0xFF)
                    return false;
                const uint8_t marker = p[i + 1];
                // Fill bytes before a marker are stepped over one at a time.
                if (marker == 0xFF) {
                    ++i;
                    continue;
                }
                const size_t length = BigEndian(p + i + 2, 2);
                if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                    // After the marker come length (2 bytes), precision (1), height (2) and width
                    // (2), so reading the width needs bytes up to i + 9.
                    if (i + 9 > size)
                        return false;
                    *height = int(BigEndian(p + i + 5, 2));
                    *width = int(BigEndian(p + i + 7, 2));
                    break;
                }
                // The length counts its own two bytes, so a value below 2 would not advance the
                // scan. For example, a segment at i = 2 with length 16 puts the next marker at 20.
                if (length < 2)
                    return false;
                i += 2 + length;
            }
        }
        // This rejects zero, and PNG values above 65535 or ones that turned negative in the int
        // cast.
        return *width > 0 && *height > 0 && *width <= 65535 && *height <= 65535;
    }

    // The text in Latin-1, when every character has a place there.
    bool ToLatin1(const std::string& utf8, std::string* latin1)
    {
        latin1->clear();
        for (size_t i = 0; i < utf8.size();) {
            const auto c = uint8_t(utf8[i]);
            if (c < 0x80) {
                *latin1 += char(c);
                ++i;
            } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
                // For example, the bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9. Lead bytes of
                // three- and four-byte sequences fall to the else branch.
                const uint32_t code = (c & 0x1Fu) << 6 | (uint8_t(utf8[i + 1]) & 0x3Fu);
                if (code > 0xFF)
                    return false;
                *latin1 += char(code);
                i += 2;
            } else {
                return false;
            }
        }
        return true;
    }

    void PutLatin1(std::vector<uint8_t>& tag, size_t offset, size_t size, const std::string& utf8)
    {
        std::string text;
        // When the text cannot be converted, the field stays all zeros.
        if (utf8.empty() || !ToLatin1(utf8, &text))
            return;
        // Longer text is cut at the field size. A field filled to its full size has no terminating
        // zero, and a shorter one relies on the tag being zero-filled beforehand.
        std::memcpy(tag.data() + offset, text.data(), std::min(size, text.size()));
    }

    void PutLE32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
} // namespace

CMediaTags TagsOfFormat(const AVFormatContext* format)
{
    CMediaTags tags;
    if (!format)
        return tags;
    ReadFields(format->metadata, &tags);
    // Only the first audio stream is read.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* st = format->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ReadFields(st->metadata, &tags);
            break;
        }
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* st = format->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->attached_pic.size <= 0)
            continue;
        std::vector<uint8_t> picture(st->attached_pic.data, st->attached_pic.data + st->attached_pic.size);
        // An attached picture that is neither JPEG nor PNG is skipped, and the next one is tried.
        if (PictureCodec(picture) == AV_CODEC_ID_NONE)
            continue;
        tags.SetCover(std::move(picture));
        break;
    }
    return tags;
}

void SetMuxerTags(AVDictionary** metadata, const CMediaTags& tags)
{
    for (const auto& [key, value] : tags.Fields())
        av_dict_set(metadata, key.c_str(), value.c_str(), 0);
}

int AddCoverStream(AVFormatContext* format, const CMediaTags& tags)
{
    const AVCodecID codec = PictureCodec(tags.Cover());
    int width = 0, height = 0;
    // -1 is returned without touching the format context.
    if (codec == AV_CODEC_ID_NONE || !PictureSize(tags.Cover(), codec, &width, &height))
        return -1;
    AVStream* st = avformat_new_stream(format, nullptr);
    if (!st)
        return AVERROR(ENOMEM);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = codec;
    st->codecpar->width = width;
    st->codecpar->height = height;
    st->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    st->time_base = AVRational { 1, 90000 };
    return st->index;
}

AVPacketPtr CoverPacket(const CMediaTags& tags, int streamIndex)
{
    AVPacketPtr packet(av_packet_alloc());
    // The packet size is the cover's size cast to int.
    if (!packet || av_new_packet(packet.get(), int(tags.Cover().size())) < 0)
        return nullptr;
    std::memcpy(packet->data, tags.Cover().data(), tags.Cover().size());
    packet->stream_index = streamIndex;
    packet->flags |= AV_PKT_FLAG_KEY;
    // The cover is written as a single key packet at time 0.
    packet->pts = packet->dts = 0;
    return packet;
}

std::vector<uint8_t> Id3v2Tag(const CMediaTags& tags)
{
    if (tags.IsEmpty())
        return {};
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp3", nullptr) < 0)
        return {};
    AVOutputFormatContextPtr format(raw);
    AVStream* audio = avformat_new_stream(format.get(), nullptr);
    if (!audio)
        return {};
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_MP3;
    // The muxer needs a described audio stream before it will write a header, even though no audio
    // packet is ever written.
    audio->codecpar->sample_rate = 44100;
    av_channel_layout_default(&audio->codecpar->ch_layout, 2);
    const int cover = AddCoverStream(format.get(), tags);
    // -1 means there is no cover, and the tag is written without one; anything lower is an
    // AVERROR.
    if (cover < -1)
        return {};
    SetMuxerTags(&format->metadata, tags);
    // The program's name is no part of what the item is.
    format->flags |= AVFMT_FLAG_BITEXACT;
    if (avio_open_dyn_buf(&format->pb) < 0)
        return {};
    std::vector<uint8_t> bytes;
    AVDictionary* options = nullptr;
    // id3v2_version 4 selects ID3v2.4, and write_xing 0 keeps the muxer's Xing frame out of the
    // output.
    av_dict_set(&options, "id3v2_version", "4", 0);
    av_dict_set(&options, "write_xing", "0", 0);
    bool ok = avformat_write_header(format.get(), &options) >= 0;
    av_dict_free(&options);
    if (ok && cover >= 0) {
        AVPacketPtr packet = CoverPacket(tags, cover);
        ok = packet && av_write_frame(format.get(), packet.get()) >= 0;
    }
    avio_flush(format->pb);
    uint8_t* data = nullptr;
    const int size = avio_close_dyn_buf(format->pb, &data);
    // avio_close_dyn_buf freed the buffer context, so pb must not keep pointing at it.
    format->pb = nullptr;
    // Without audio the muxer has nothing after the tag: what it wrote is the tag alone.
    if (ok && size > 10 && std::memcmp(data, "ID3", 3) == 0)
        bytes.assign(data, data + size);
    // The dynamic buffer's data is freed whether or not it was kept.
    av_free(data);
    return bytes;
}

std::vector<uint8_t> Id3v1Tag(const CMediaTags& tags)
{
    static constexpr const char* kTexts[] = { "title", "artist", "album", "date", "comment", "track" };
    bool any = false;
    for (const char* key : kTexts)
        any = any || !tags.Get(key).empty();
    if (!any)
        return {};
    // The layout is title at 3-32, artist at 33-62, album at 63-92, year at 93-96, comment at
    // 97-124, a zero at 125, the track at 126 and the genre at 127.
    std::vector<uint8_t> tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    PutLatin1(tag, 3, 30, tags.Get("title"));
    PutLatin1(tag, 33, 30, tags.Get("artist"));
    PutLatin1(tag, 63, 30, tags.Get("album"));
    // Only a year fits.
    const std::string& date = tags.Get("date");
    // A date starting with four digits contributes those four; any other date leaves the year
    // zero.
    if (date.size() >= 4 && std::all_of(date.begin(), date.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
        std::memcpy(tag.data() + 93, date.data(), 4);
    // ID3v1.1: 28 characters of comment, a zero, the track number.
    PutLatin1(tag, 97, 28, tags.Get("comment"));
    // atoi reads only the leading digits, so "3/12" gives 3. Values outside 1 to 255 leave the
    // byte zero.
    const int track = std::atoi(tags.Get("track").c_str());
    if (track > 0 && track < 256)
        tag[126] = uint8_t(track);
    tag[127] = 255; // no genre of the fixed list
    return tag;
}

std::vector<uint8_t> RiffInfoChunk(const CMediaTags& tags)
{
    static constexpr struct {
        const char* id;
        const char* key;
    } kInfo[] = { { "INAM", "title" }, { "IART", "artist" }, { "IPRD", "album" }, { "ICRD", "date" }, { "IGNR", "genre" }, { "ICMT", "comment" },
        { "ITRK", "track" } };
    std::vector<uint8_t> items;
    for (const auto& info : kInfo) {
        const std::string& value = tags.Get(info.key);
        if (value.empty())
            continue;
        // Each item is its id, a little-endian size that includes the terminating zero, the text
        // and the zero, plus a pad byte when the size is odd. For example, "Song" gives size 5 and
        // 14 bytes in all.
        items.insert(items.end(), info.id, info.id + 4);
        PutLE32(items, uint32_t(value.size() + 1));
        items.insert(items.end(), value.begin(), value.end());
        items.push_back(0);
        if ((value.size() + 1) & 1)
            items.push_back(0);
    }
    if (items.empty())
        return {};
    std::vector<uint8_t> chunk;
    const char* list = "LIST";
    chunk.insert(chunk.end(), list, list + 4);
    // The LIST size counts "INFO" and the items but not the chunk's own 8-byte header.
    PutLE32(chunk, uint32_t(items.size() + 4));
    const char* type = "INFO";
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), items.begin(), items.end());
    return chunk;
}

} // namespace vidlume
