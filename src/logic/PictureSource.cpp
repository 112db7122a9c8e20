#include "PictureSource.h"

#include "WebPFrame.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <utility>

namespace {

// A camera JPEG larger than this is encoded anew, smaller, rather than sent as it is.
constexpr qint64 largestUploadAsStored = 16 * 1024 * 1024;

// The pixels only: no text chunks or other metadata reach the output.
QImage withoutMetadata(QImage picture)
{
    const QImage::Format format = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    picture = picture.convertToFormat(format);
    if (!picture.textKeys().isEmpty()) {
        // A QImage cannot forget its text; a copy of the bare pixels has none.
        return QImage(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(), format).copy();
    }
    // The rest is set back to what a new picture has, in place: copying a 12-megapixel photo
    // for it cost some 15 ms.
    const QImage blank(1, 1, format);
    picture.setDotsPerMeterX(blank.dotsPerMeterX());
    picture.setDotsPerMeterY(blank.dotsPerMeterY());
    picture.setOffset(blank.offset());
    picture.setColorSpace(blank.colorSpace());
    picture.setDevicePixelRatio(blank.devicePixelRatio());
    return picture;
}

bool isUprightJpeg(const QString &path)
{
    QImageReader reader(path);
    return reader.format() == "jpeg" && reader.transformation() == QImageIOHandler::TransformationNone;
}

// Markers that carry no pixels and may carry anything about the picture: APP0 to APP15 (JFIF
// thumbnails, EXIF, XMP, ICC, IPTC) and comments. APP14 stays: it says how the colours are
// coded.
bool isMetadataMarker(quint8 marker)
{
    return (marker >= 0xE0 && marker <= 0xEF && marker != 0xEE) || marker == 0xFE;
}

bool isStandaloneMarker(quint8 marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// Where the entropy-coded data that starts at `from` ends: at the first marker that is not a
// stuffed 0xFF or a restart.
int endOfScan(const QByteArray &jpeg, int from)
{
    for (int at = from; at + 1 < jpeg.size(); ++at) {
        const auto next = static_cast<quint8>(jpeg[at + 1]);
        if (static_cast<quint8>(jpeg[at]) == 0xFF && next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
            return at;
        }
    }
    return jpeg.size();
}

// The JPEG with its metadata segments left out, byte for byte otherwise; empty when its
// structure cannot be followed.
QByteArray withoutMetadataSegments(const QByteArray &jpeg)
{
    if (!jpeg.startsWith("\xFF\xD8")) {
        return QByteArray();
    }
    QByteArray kept = jpeg.left(2);
    int at = 2;
    while (at + 1 < jpeg.size()) {
        if (static_cast<quint8>(jpeg[at]) != 0xFF) {
            return QByteArray();
        }
        const auto marker = static_cast<quint8>(jpeg[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (isStandaloneMarker(marker)) {
            kept.append(jpeg.mid(at, 2));
            if (marker == 0xD9) {
                return kept;
            }
            at += 2;
            continue;
        }
        if (at + 3 >= jpeg.size()) {
            return QByteArray();
        }
        const int length = (static_cast<quint8>(jpeg[at + 2]) << 8) | static_cast<quint8>(jpeg[at + 3]);
        const int end = at + 2 + length;
        if (length < 2 || end > jpeg.size()) {
            return QByteArray();
        }
        const int next = marker == 0xDA ? endOfScan(jpeg, end) : end;
        if (!isMetadataMarker(marker)) {
            kept.append(jpeg.mid(at, next - at));
        }
        at = next;
    }
    return QByteArray();
}

// A camera's own JPEG goes without re-encoding, so the service gets it at once and the program
// decodes it meanwhile; empty for any other file.
QByteArray uploadAsStored(const QString &path)
{
    QFile file(path);
    if (isUprightJpeg(path) && file.size() <= largestUploadAsStored && file.open(QIODevice::ReadOnly)) {
        return withoutMetadataSegments(file.readAll());
    }
    return QByteArray();
}

QByteArray jpegOf(const QImage &picture)
{
    if (picture.isNull()) {
        return QByteArray();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

bool PictureSource::looksReadable(const QString &path)
{
    QImageReader reader(path);
    return reader.canRead() && (!reader.supportsOption(QImageIOHandler::Size) || reader.size().isValid());
}

QImage PictureSource::load(const QString &path)
{
    QImageReader reader(path);
    // Photos stand the way a viewer shows them, so the uploaded pixels and the boxes match.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull()) {
        return picture;
    }
    return withoutMetadata(std::move(picture));
}

QByteArray PictureSource::upload(const QString &path, QFuture<QImage> picture)
{
    const QByteArray asStored = uploadAsStored(path);
    return asStored.isEmpty() ? jpegOf(picture.result()) : asStored;
}

QByteArray PictureSource::upload(const QString &path)
{
    const QByteArray asStored = uploadAsStored(path);
    return asStored.isEmpty() ? jpegOf(load(path)) : asStored;
}

JpegPlanes PictureSource::storedPlanes(const QString &path)
{
    return JpegPlanes(isUprightJpeg(path) ? path : QString());
}

QSharedPointer<WebPFrame> PictureSource::planesRead(const JpegPlanes &jpeg)
{
    const QSharedPointer<WebPFrame> planes = QSharedPointer<WebPFrame>::create(jpeg);
    return planes->isNull() ? nullptr : planes;
}
