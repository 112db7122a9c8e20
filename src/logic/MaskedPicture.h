#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>

class WebPFrame;

// A decoded picture with an opaque white box over every face, and the file it is written as.
class MaskedPicture {
public:
    enum class Format { WebP, Png, Jpeg };

    MaskedPicture() = delete;

    // Boxes in the picture's own pixels; parts outside it are clipped.
    static void paint(QImage &picture, const QList<QRect> &faceRects);
    // The file's bytes in format, empty when the picture cannot be encoded: lossy WebP through
    // libwebp, lossless PNG, or JPEG at Qt's default quality.
    static QByteArray encode(const QImage &picture, Format format);
    // paint, then encode: what every masking writes.
    static QByteArray maskAndEncode(QImage &picture, const QList<QRect> &faceRects, Format format);
    // The same in WebP, from converted, the planes of picture before painting: only the pixels
    // that the boxes change are converted again.
    static QByteArray maskAndEncode(QImage &picture, const QList<QRect> &faceRects, WebPFrame &converted);
    // The file of picture with its boxes painted, picture itself left as it is: in WebP only the
    // pixels under the boxes are painted, on copies of their own.
    static QByteArray encodeMasked(const QImage &picture, const QList<QRect> &faceRects, Format format);
    // The WebP file of the picture whose planes are given, with its boxes whitened in them.
    static QByteArray encodeMasked(WebPFrame &planes, const QList<QRect> &faceRects);
    // The masked picture as Quillet writes it: lossy WebP, empty when it cannot be encoded.
    static QByteArray webp(const QImage &picture);
};
