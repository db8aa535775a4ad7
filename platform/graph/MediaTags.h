#pragma once
// What an item is - its title, artist, album and cover - as it travels from where it was read to
// the file a conversion writes. The fields carry FFmpeg's generic metadata names, so a container's
// own names (ID3 frames, MP4 atoms, Vorbis comments, ASF attributes, RIFF INFO) are translated by
// FFmpeg on both ends; every text is UTF-8.
//
// A source that knows tags answers for IMediaTagSource; a writer that can put them into its file
// answers for IMediaTagSink. The task hands the one's (and its own) to the other before the graph
// runs; a writer writes the fields its format holds and drops the others.

#include "platform/com/IUnknown.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vidlume {

class CMediaTags {
public:
    // The fields carried. "track" and "disc" are "3" or "3/12"; "date" is a year or a full date.
    static constexpr std::array<std::string_view, 9> kKeys { "title", "artist", "album", "album_artist", "track", "disc", "date", "genre",
        "comment" };

    // The field, or empty.
    const std::string& Get(std::string_view key) const;
    // Sets a field of kKeys (others are ignored); an empty value removes it. Text that is not
    // valid UTF-8 is dropped rather than written garbled.
    void Set(std::string_view key, std::string value);
    const std::map<std::string, std::string, std::less<>>& Fields() const { return m_fields; }

    // The cover: a picture file's bytes (JPEG or PNG), or empty.
    const std::vector<uint8_t>& Cover() const { return m_cover; }
    void SetCover(std::vector<uint8_t> picture) { m_cover = std::move(picture); }

    bool IsEmpty() const { return m_fields.empty() && m_cover.empty(); }
    // The fields (and the cover) the other has replace those here.
    void Merge(const CMediaTags& other);

    static bool IsValidUtf8(std::string_view text);

    friend bool operator==(const CMediaTags&, const CMediaTags&) = default;

private:
    std::map<std::string, std::string, std::less<>> m_fields;
    std::vector<uint8_t> m_cover;
};

// Of a source filter: the tags of the item it reads, known once its input is open. S_FALSE (and
// no tags) when the item has none.
struct IMediaTagSource : IUnknown {
    static constexpr IID kIid = MakeGuid("5D6B3E0A-8C41-4F7E-9A2D-1B7C6E9F4A30");
    virtual HRESULT GetTags(CMediaTags* tags) = 0;
};

// Of a writer: the tags to write into the file it makes from the next start on. Only while the
// filter is stopped (VFW_E_NOT_STOPPED otherwise); thread-safe.
struct IMediaTagSink : IUnknown {
    static constexpr IID kIid = MakeGuid("A1F04C7B-2E93-4B6D-8F15-C3D79A0E5B28");
    virtual HRESULT SetTags(const CMediaTags& tags) = 0;
};

} // namespace vidlume
