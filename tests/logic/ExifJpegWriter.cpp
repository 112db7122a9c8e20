/*
 * Builds a JPEG the way a camera would. The picture is saved at quality 95, and an APP1 EXIF
 * segment is spliced in directly after the two-byte start-of-image marker. The segment holds a
 * big-endian TIFF block whose first directory carries the description, the orientation and a
 * pointer to a second directory. That second directory holds a latitude reference and three
 * rational values. Every offset is counted from the start of the TIFF header.
 */
#include "ExifJpegWriter.h"

#include <QBuffer>

namespace {

enum TiffType : quint16 { Ascii = 2, Short = 3, Long = 4, Rational = 5 };

// Writes the high byte first, matching the "MM" byte order declared in the TIFF header.
void appendShort(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

void appendLong(QByteArray &bytes, quint32 value)
{
    appendShort(bytes, quint16(value >> 16));
    appendShort(bytes, quint16(value & 0xFFFF));
}

// One 12-byte directory entry; value holds the value itself (left-aligned) or an offset.
void appendEntry(QByteArray &bytes, quint16 tag, TiffType type, quint32 count, quint32 value)
{
    appendShort(bytes, tag);
    appendShort(bytes, type);
    appendLong(bytes, count);
    // A single short fills only the first two of the four value bytes, with zeros after it. Any
    // other value is written as a full long: either an inline value or an offset.
    if (type == Short && count == 1) {
        appendShort(bytes, quint16(value));
        appendShort(bytes, 0);
    } else {
        appendLong(bytes, value);
    }
}

} // namespace

QByteArray ExifJpegWriter::write(const QImage &picture, quint16 orientation, const QByteArray &description)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    // Directly after the start-of-image marker FF D8.
    return jpeg.left(2) + exifSegment(orientation, description) + jpeg.mid(2);
}

QByteArray ExifJpegWriter::exifSegment(quint16 orientation, const QByteArray &description)
{
    // Big-endian TIFF: header, IFD0 (3 entries), GPS IFD (2 entries), then the data they point to.
    const quint32 ifd0 = 8;
    // Offsets follow from the fixed layout: 8-byte header, directory 0 at 8 (2 + 3×12 + 4 bytes)
    // and the GPS directory at 50 (2 + 2×12 + 4 bytes). The three 8-byte rationals then sit at 80,
    // and the description text starts at 104.
    const quint32 gpsIfd = ifd0 + 2 + 3 * 12 + 4;
    const quint32 latitude = gpsIfd + 2 + 2 * 12 + 4;
    const quint32 text = latitude + 3 * 8;
    // The appended NUL makes the ASCII count include the terminator, so "cat" gives a count of 4.
    const QByteArray descriptionText = description + '\0';

    QByteArray tiff("MM\x00\x2A", 4);
    appendLong(tiff, ifd0);
    appendShort(tiff, 3);
    appendEntry(tiff, 0x010E, Ascii, quint32(descriptionText.size()), text);
    appendEntry(tiff, 0x0112, Short, 1, orientation);
    appendEntry(tiff, 0x8825, Long, 1, gpsIfd);
    appendLong(tiff, 0);
    appendShort(tiff, 2);
    // Two ASCII bytes fit inside the entry, so the letter is shifted into the top byte and the
    // following zero byte ends the string.
    appendEntry(tiff, 0x0001, Ascii, 2, quint32('N') << 24);
    appendEntry(tiff, 0x0002, Rational, 3, latitude);
    appendLong(tiff, 0);
    // Each rational is a numerator followed by a denominator of 1.
    for (const quint32 part : {47u, 22u, 5u}) {
        appendLong(tiff, part);
        appendLong(tiff, 1);
    }
    tiff.append(descriptionText);

    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The JPEG segment length counts its own two length bytes but not the FF E1 marker. A 200-byte
    // payload therefore gives 202.
    appendShort(segment, quint16(payload.size() + 2));
    return segment + payload;
}
