#pragma once

#include "FaceDetectClient.h"
#include "MaskedPicture.h"
#include "OutputPlan.h"
#include "PictureResult.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSharedPointer>

class WebPFrame;

// One picture of a batch, masked as Quillet masks: read upright, sent to the face-detection
// service, an opaque white box painted over every face, and the copy written in the format
// chosen. Decoding, encoding and writing run on Qt's thread pool; the picture is decoded while
// the service searches it (or, for a camera's JPEG written in WebP, only the planes it stores
// are read, and no colours are decoded).
//
// The copy (and its boxes file) is written under a temporary name in its folder and renamed
// when complete, so that no partial file ever bears its name; nothing is written for a picture
// that could not be masked. Ends in exactly one finished().
class PictureMasking : public QObject {
    Q_OBJECT
public:
    PictureMasking(const OutputPlan::Entry &entry, const FaceDetectClient &client, MaskedPicture::Format format,
                   QObject *parent = nullptr);

    void start();
    // Drops the picture while it is still being read or searched: nothing is written and
    // finished() does not come; the object deletes itself later. False once writing has begun
    // or the masking has finished: finished() comes, or came, as usual.
    bool abandon();

Q_SIGNALS:
    void finished(const PictureResult &result);

private:
    void send(const QByteArray &jpeg);
    void receive(const FaceDetectClient::Answer &answer);
    void paint(const QImage &picture, const QList<QRect> &faceRects);
    void whiten(const QSharedPointer<WebPFrame> &planes, const QList<QRect> &faceRects);
    void finish(PictureResult result);
    void fail(const QString &reason);

    OutputPlan::Entry m_entry;
    const FaceDetectClient &m_client;
    MaskedPicture::Format m_format;
    QFuture<QImage> m_picture;
    // A camera's JPEG in WebP is read as its planes instead.
    QFuture<QSharedPointer<WebPFrame>> m_planes;
    bool m_fromPlanes = false;
    // Reading and searching may be abandoned; once writing or finished, it is committed.
    enum class Stage { Reading, Committed, Abandoned };
    Stage m_stage = Stage::Reading;
};
