#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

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
};
