#include "MaskedPicture.h"

#include <QBuffer>
#include <QPainter>

#include <webp/encode.h>

namespace {

// Fully opaque: a box that lets any of the face through can be stretched back into a face.
const QColor maskColour(255, 255, 255);

// The masked picture's WebP encoding: Qt's plugin's quality, 75, at method 2 instead of its 4,
// about three times faster. One segment, one quantizer for the whole picture: with the four
// that libwebp picks by content, white boxes came out of method 2 with faint traces of what
// lay around them. Sizes and quality against the plugin's are in bench/README.md.
constexpr float webpQuality = 75.f;
constexpr int webpMethod = 2;
constexpr int webpSegments = 1;

int webpWrite(const uint8_t *data, size_t size, const WebPPicture *picture)
{
    static_cast<QByteArray *>(picture->custom_ptr)->append(reinterpret_cast<const char *>(data), int(size));
    return 1;
}

QByteArray encodedByQt(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return !picture.isNull() && picture.save(&buffer, format) ? bytes : QByteArray();
}

} // namespace

void MaskedPicture::paint(QImage &picture, const QList<QRect> &faceRects)
{
    QPainter painter(&picture);
    painter.setPen(QPen(maskColour));
    painter.setBrush(QBrush(maskColour));
    for (const QRect &rect : faceRects) {
        painter.drawRect(rect);
    }
}

QByteArray MaskedPicture::encode(const QImage &picture, Format format)
{
    switch (format) {
    case Format::WebP:
        return webp(picture);
    case Format::Png:
        return encodedByQt(picture, "PNG");
    case Format::Jpeg:
        return encodedByQt(picture, "JPEG");
    }
    return QByteArray();
}

QByteArray MaskedPicture::maskAndEncode(QImage &picture, const QList<QRect> &faceRects, Format format)
{
    paint(picture, faceRects);
    return encode(picture, format);
}

QByteArray MaskedPicture::webp(const QImage &picture)
{
    WebPConfig config;
    WebPPicture webp;
    if (picture.isNull() || !WebPConfigInit(&config) || !WebPPictureInit(&webp)) {
        return QByteArray();
    }
    config.quality = webpQuality;
    config.method = webpMethod;
    config.segments = webpSegments;
    config.thread_level = 1;
    webp.width = picture.width();
    webp.height = picture.height();
    const bool alpha = picture.hasAlphaChannel();
    // Straight from Qt's 32-bit pixels, which lie in memory as B, G, R, A on this byte order.
    const QImage pixels = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit pixels are read as bytes B, G, R, A");
    const int imported = alpha ? WebPPictureImportBGRA(&webp, pixels.constBits(), pixels.bytesPerLine())
                               : WebPPictureImportBGRX(&webp, pixels.constBits(), pixels.bytesPerLine());
    QByteArray bytes;
    webp.writer = webpWrite;
    webp.custom_ptr = &bytes;
    const bool encoded = imported && WebPEncode(&config, &webp);
    WebPPictureFree(&webp);
    return encoded ? bytes : QByteArray();
}
