#pragma once
// What file system an image file holds, told by its volume descriptors: ISO 9660 has its primary
// (or any) volume descriptor "CD001" at sector 16; UDF has a volume recognition sequence there,
// "BEA01" followed by "NSR02" or "NSR03" (ECMA-167, after any ISO 9660 descriptors of a bridge
// disc). Sectors of 2048 bytes, as every image burnt onto a disc has.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace vidlume {

enum class DiscImageFormat {
    None,    // neither: not an image of a data disc
    Iso9660, // ISO 9660, with or without UDF beside it
    Udf,     // UDF alone
};

// From the bytes that begin at sector 16 (offset 32768) of an image; size may be short.
DiscImageFormat DetectDiscImageFormat(const uint8_t* data, size_t size);

// Reads the volume descriptors of the file. None, with the reason for the user in *error, when
// the file cannot be read or is no image.
DiscImageFormat ReadDiscImageFormat(const QString& path, QString* error);

} // namespace vidlume
