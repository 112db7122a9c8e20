#pragma once

#include "FakeFaceDetectService.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// An album as users give it to ombrel-mask: pictures with faces in three formats, one without
// a face, a camera JPEG that stands upright only by its EXIF orientation, a damaged picture
// and a text file, some of them in a nested folder. Each picture has a size of its own, by
// which replyFor tells the fake service's reply for it.
class TestAlbum {
public:
    struct Photo {
        // Below the album's folder.
        QString relative;
        // Standing upright.
        QSize size;
        QList<QRect> faces;
    };

    static const QColor colour;

    // Writes the album into folder, which must exist.
    static bool write(const QString &folder);
    // The pictures that can be masked, in the order a walk of the album finds them.
    static QList<Photo> photos();
    static QString damaged() { return QStringLiteral("2023/torn.jpg"); }
    static QString notAPicture() { return QStringLiteral("notes.txt"); }
    // The faces of the photo the upload shows; none for a picture of any other size.
    static FakeFaceDetectService::Reply replyFor(const FaceUpload &upload);
    // The boxes painted on a photo's copy: its faces as they lie within it.
    static QList<QRect> boxesOf(const Photo &photo);
    // Empty when masked is photo with a white box over each face and its colour elsewhere;
    // otherwise what is wrong.
    static QString problemWith(const QImage &masked, const Photo &photo);
    // Every file below folder, relative to it, in name order.
    static QStringList filesBelow(const QString &folder);
};
