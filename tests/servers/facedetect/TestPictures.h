#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>

// Pictures for the service's tests: photographs that Debian packages ship (opencv-doc,
// python-matplotlib-data), with their faces marked by hand, and made-up files.
class TestPictures {
public:
    // A face as marked by hand: from the hair line to the chin, from cheek to cheek.
    using Faces = QVector<QRect>;

    static QString portraitOfMan();   // 1 face
    static QString portraitOfBeard(); // 1 face
    static QString graceHopper();     // 1 face
    static QString threeFaces();      // the same man three times, one with drawn marks
    static QString bird();            // no face
    static QString building();        // no face

    static Faces facesOf(const QString &path);

    static QImage read(const QString &path);
    // As Quillet sends a picture: JPEG at the encoder's default quality, without metadata.
    static QByteArray jpeg(const QImage &picture);
    static QByteArray png(const QImage &picture);
    // Smooth colour gradients under noise: a picture with texture and no face at all.
    static QImage noiseAndGradients(int width, int height);
    // The first bytes of a JPEG or PNG whose header announces the given size.
    static QByteArray jpegHeader(int width, int height);
    static QByteArray pngHeader(int width, int height);
};
