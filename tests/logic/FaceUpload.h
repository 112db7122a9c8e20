#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// One request as the face-detection service received it, and whether it is the upload the
// masker must send: a POST whose multipart body holds exactly one part named "faceFile",
// file name "image.jpg", type image/jpeg, carrying a JPEG picture.
class FaceUpload {
public:
    static FaceUpload parse(const QByteArray &method, const QByteArray &target, const QByteArray &contentType,
                            const QByteArray &body);

    QByteArray target() const { return m_target; }
    // Empty when the request is well formed; otherwise what is wrong with it.
    QString problem() const { return m_problem; }
    QByteArray jpeg() const { return m_jpeg; }
    QImage picture() const { return m_picture; }

private:
    void check(const QByteArray &method, const QByteArray &contentType, const QByteArray &body);
    void checkPart(const QByteArray &part);

    QByteArray m_target;
    QString m_problem;
    QByteArray m_jpeg;
    QImage m_picture;
};
