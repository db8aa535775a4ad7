/*
 * Holds a fixed set of text tags and a cover picture. Set admits only keys from kKeys, and only
 * values that are non-empty and valid UTF-8 once the blanks at either end are trimmed. Merge lays
 * another object's fields and cover over these. IsValidUtf8 is the check that Set applies to each
 * value.
 */
#include "MediaTags.h"

#include <algorithm>

namespace vidlume {

const std::string& CMediaTags::Get(std::string_view key) const
{
    // A static empty string lets a missing key return a reference that stays valid after the call.
    static const std::string none;
    auto it = m_fields.find(key);
    return it == m_fields.end() ? none : it->second;
}

void CMediaTags::Set(std::string_view key, std::string value)
{
    if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end())
        return;
    // Stray blanks and line ends at either end are no part of a name.
    const auto first = value.find_first_not_of(" \t\r\n");
    // For "  Blue\r\n", first is 2 and the last kept character is the e, so the substring is
    // "Blue". An all-blank value becomes empty and so removes the field.
    value = first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    if (value.empty() || !IsValidUtf8(value)) {
        m_fields.erase(std::string(key));
        return;
    }
    m_fields.insert_or_assign(std::string(key), std::move(value));
}

void CMediaTags::Merge(const CMediaTags& other)
{
    for (const auto& [key, value] : other.m_fields)
        m_fields.insert_or_assign(key, value);
    // The other object's fields always replace these, but an empty cover there leaves this
    // object's cover in place.
    if (!other.m_cover.empty())
        m_cover = other.m_cover;
}

bool CMediaTags::IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = uint8_t(text[i]);
        // An embedded zero byte is refused even though it is valid UTF-8.
        if (c == 0)
            return false;
        int more;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte needs that many bytes after it, and a sequence that would run past the end
        // means the text was cut mid-character.
        if (i + size_t(more) >= text.size())
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode's end.
        static constexpr uint32_t kLeast[] = { 0, 0x80, 0x800, 0x10000 };
        // C3 A9 gives 0x03 << 6 | 0x29 = 0xE9, which is at least 0x80 and passes. C0 80 decodes to
        // 0, which is below 0x80, so it is refused as an overlong form.
        if (code < kLeast[more] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

} // namespace vidlume
