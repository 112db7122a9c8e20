#pragma once

#include <QByteArray>
#include <QImage>

// Writes a JPEG as a camera does: an EXIF block with an orientation, an image description
// and a GPS position, right after the start-of-image marker.
class ExifJpegWriter {
public:
    static QByteArray write(const QImage &picture, quint16 orientation, const QByteArray &description);

private:
    static QByteArray exifSegment(quint16 orientation, const QByteArray &description);
};
