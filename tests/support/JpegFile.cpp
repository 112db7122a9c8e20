/*
 * Encodes an image to JPEG bytes in memory through a QImageWriter backed by a QBuffer. If encoding
 * fails, the caller gets an empty array rather than partial bytes.
 */
#include "JpegFile.h"

#include <QBuffer>
#include <QImageWriter>

QByteArray JpegFile::of(const QImage &picture, int quality, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(picture) ? bytes : QByteArray();
}
