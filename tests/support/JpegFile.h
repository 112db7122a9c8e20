#pragma once

#include <QByteArray>
#include <QImage>

// A JPEG as Qt's writer makes it, at a quality and, if asked, progressive.
class JpegFile {
public:
    JpegFile() = delete;

    static QByteArray of(const QImage &picture, int quality, bool progressive = false);
};
