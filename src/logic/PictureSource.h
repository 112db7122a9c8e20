#pragma once

#include "JpegPlanes.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSharedPointer>
#include <QString>

class WebPFrame;

// A picture file as every masking reads it: its pixels standing upright and without metadata,
// and what goes to the face-detection service.
class PictureSource {
public:
    PictureSource() = delete;

    // From the header only, so that an unreadable file is told at once, before any work is
    // queued.
    static bool looksReadable(const QString &path);
    // The picture upright (EXIF orientation applied), in 32-bit colour and without metadata;
    // null when unreadable.
    static QImage load(const QString &path);
    // What is sent to the service: the file's own JPEG without its metadata when it is a JPEG
    // that stands upright, otherwise the picture (as load gives it) encoded anew; empty when
    // neither works. Waits for the picture only in the second case.
    static QByteArray upload(const QString &path, QFuture<QImage> picture);
    // The same, decoding the picture itself when it is needed.
    static QByteArray upload(const QString &path);
    // The planes of a JPEG that stands upright and stores them as lossy WebP codes them, from its
    // header: its WebP copy needs no decoding to colours. Null for any other file.
    static JpegPlanes storedPlanes(const QString &path);
    // Those planes decoded; null when they cannot be.
    static QSharedPointer<WebPFrame> planesRead(const JpegPlanes &jpeg);
};
