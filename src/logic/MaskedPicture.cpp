#include "MaskedPicture.h"

#include "WebPFrame.h"

#include <QBuffer>
#include <QPainter>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Fully opaque: a box that lets any of the face through can be stretched back into a face.
const QColor maskColour(255, 255, 255);

// Pixels around a box that painting it may touch: the pen's outline lies one pixel beyond the
// rectangle's right and bottom edges.
constexpr int paintedMargin = 2;

// The part of picture that painting face may change, widened to even edges so that the
// quarter-size chroma over it covers its own pixels only; empty when face misses the picture.
QRect paintedRegion(const QRect &face, const QRect &whole)
{
    const QRect near = face.normalized() & whole.adjusted(-paintedMargin, -paintedMargin, paintedMargin, paintedMargin);
    const QRect touched = near.adjusted(-paintedMargin, -paintedMargin, paintedMargin, paintedMargin) & whole;
    if (touched.isEmpty()) {
        return QRect();
    }
    const QPoint topLeft(touched.left() & ~1, touched.top() & ~1);
    const QPoint end(std::min(whole.width(), (touched.right() + 2) & ~1),
                     std::min(whole.height(), (touched.bottom() + 2) & ~1));
    return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
}

// Calls give(region, part) for the part of a picture that each box may change, painted as
// painting the whole picture would paint it, where partOf(region) is that part before; false as
// soon as a call is.
template <typename PartOf, typename Give>
bool forEachPaintedPart(const QRect &whole, const QList<QRect> &faceRects, PartOf &&partOf, Give &&give)
{
    for (const QRect &face : faceRects) {
        const QRect region = paintedRegion(face, whole);
        if (region.isEmpty()) {
            continue;
        }
        QImage part = partOf(region);
        QList<QRect> local;
        for (const QRect &other : faceRects) {
            local.append(other.translated(-region.topLeft()));
        }
        MaskedPicture::paint(part, local);
        if (!give(region, part)) {
            return false;
        }
    }
    return true;
}

// Gives converted, the planes of picture before painting, the pixels that painting the boxes
// changes; false when it cannot.
bool paintedInto(WebPFrame &converted, const QImage &picture, const QList<QRect> &faceRects)
{
    return forEachPaintedPart(
        picture.rect(), faceRects, [&picture](const QRect &region) { return picture.copy(region); },
        [&converted](const QRect &region, const QImage &part) { return converted.replace(part, region.topLeft()); });
}

// Whitens in planes the pixels that painting the boxes covers: they are found by painting the
// boxes on black.
bool whitenedIn(WebPFrame &planes, const QList<QRect> &faceRects)
{
    const auto black = [](const QRect &region) {
        QImage part(region.size(), QImage::Format_RGB32);
        part.fill(Qt::black);
        return part;
    };
    return forEachPaintedPart(
        QRect(QPoint(0, 0), planes.size()), faceRects, black,
        [&planes](const QRect &region, const QImage &part) { return planes.whiten(part, region.topLeft()); });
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

QByteArray MaskedPicture::maskAndEncode(QImage &picture, const QList<QRect> &faceRects, WebPFrame &converted)
{
    if (converted.size() != picture.size() || !paintedInto(converted, picture, faceRects)) {
        return maskAndEncode(picture, faceRects, Format::WebP);
    }
    // The encoding needs only the boxes' pixels, already given; the whole picture is painted on
    // another core meanwhile.
    QFuture<void> painting = QtConcurrent::run([&picture, &faceRects] { paint(picture, faceRects); });
    const QByteArray bytes = converted.encoded();
    painting.waitForFinished();
    return bytes;
}

QByteArray MaskedPicture::encodeMasked(const QImage &picture, const QList<QRect> &faceRects, Format format)
{
    if (format == Format::WebP) {
        WebPFrame converted(picture);
        if (!converted.isNull() && paintedInto(converted, picture, faceRects)) {
            return converted.encoded();
        }
    }
    QImage painted = picture;
    return maskAndEncode(painted, faceRects, format);
}

QByteArray MaskedPicture::encodeMasked(WebPFrame &planes, const QList<QRect> &faceRects)
{
    return !planes.isNull() && whitenedIn(planes, faceRects) ? planes.encoded() : QByteArray();
}

QByteArray MaskedPicture::webp(const QImage &picture)
{
    return WebPFrame(picture).encoded();
}
