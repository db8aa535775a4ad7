/*
 * Tells which file system an image holds from the sectors that follow sector 16.
 * DetectDiscImageFormat inspects up to 32 descriptors from bytes it is given. ReadDiscImageFormat
 * reads those bytes from the file and turns a None result into a message for the user.
 */
#include "DiscImageFormat.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace vidlume {

namespace {
    constexpr qint64 kSectorBytes = 2048;
    constexpr qint64 kFirstDescriptor = 16 * kSectorBytes;
    // The recognition sequence is short; an image with more descriptors than this before its
    // UDF ones is no image a burner writes.
    constexpr size_t kMaxDescriptors = 32;

    // Byte 0 of a descriptor is its type, and bytes 1 to 5 its standard identifier. Only the
    // identifier is compared.
    bool HasIdentifier(const uint8_t* descriptor, const char* id)
    {
        return std::memcmp(descriptor + 1, id, 5) == 0;
    }
} // namespace

DiscImageFormat DetectDiscImageFormat(const uint8_t* data, size_t size)
{
    if (!data)
        return DiscImageFormat::None;
    // A trailing partial sector is ignored, so fewer than 2048 bytes give count 0 and None.
    const size_t count = std::min<size_t>(size / size_t(kSectorBytes), kMaxDescriptors);
    // The first descriptor decides for ISO 9660. A bridge image that starts with CD001 and also
    // carries UDF is therefore reported as Iso9660.
    if (count > 0 && HasIdentifier(data, "CD001"))
        return DiscImageFormat::Iso9660;
    // Each descriptor of the sequence is one sector; anything it does not know ends it.
    bool extended = false;
    // Example: BEA01 then NSR03 gives Udf. NSR02 without a preceding BEA01 is skipped. BEA01,
    // TEA01, NSR02 gives None, because TEA01 closed the extended area before NSR02 appeared.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* descriptor = data + i * size_t(kSectorBytes);
        if (HasIdentifier(descriptor, "BEA01")) {
            extended = true;
        } else if (HasIdentifier(descriptor, "NSR02") || HasIdentifier(descriptor, "NSR03")) {
            if (extended)
                return DiscImageFormat::Udf;
        } else if (HasIdentifier(descriptor, "TEA01")) {
            extended = false;
        } else if (!HasIdentifier(descriptor, "CD001") && !HasIdentifier(descriptor, "BOOT2") && !HasIdentifier(descriptor, "CDW02")) {
            break;
        }
    }
    return DiscImageFormat::None;
}

DiscImageFormat ReadDiscImageFormat(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return DiscImageFormat::None;
    }
    QByteArray descriptors;
    // A file shorter than 32768 bytes cannot seek there. The empty array it leaves gives None.
    if (file.seek(kFirstDescriptor))
        descriptors = file.read(qint64(kMaxDescriptors) * kSectorBytes);
    const DiscImageFormat format = DetectDiscImageFormat(reinterpret_cast<const uint8_t*>(descriptors.constData()), size_t(descriptors.size()));
    if (format == DiscImageFormat::None)
        *error = QStringLiteral("%1 is no disc image: it holds neither an ISO 9660 nor a UDF file system.").arg(path);
    return format;
}

} // namespace vidlume
