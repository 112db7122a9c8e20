#pragma once

#include "ClassLogger.h"
#include "ErrorCodeContainer.h"
#include "ErrorCodeTranslator.h"
#include "FaceDetectClient.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QThreadPool>

class OnDemandService;
class WebPFrame;
class QNetworkAccessManager;

// Masks the faces of a picture: uploads it to the face-detection service, paints an opaque
// white box over every face the service reports, saves the result as
// "vej.<n>.webp" in the working directory and announces its URL.
//
// Every request ends in exactly one maskedPictureReady: with the masked picture's URL and
// true, or with an empty URL and false after shouldReportErrorCode has said what failed.
// Decoding, encoding and painting run on thread pools, so a large photo never holds up the
// thread the masker lives on; their results come back to that thread.
class FaceMasker : public QObject {
    Q_OBJECT
public:
    static constexpr quint64 firstMaskedImageNumber = 134911;
    static constexpr int defaultReplyTimeoutMilliseconds = FaceDetectClient::defaultReplyTimeoutMilliseconds;

    FaceMasker(QNetworkAccessManager *network, const QString &faceDetectUrl, QObject *parent = nullptr);

    void setWebSocketDebug(bool enabled) { m_webSocketDebug = enabled; }
    // A service that stays silent this long counts as a network failure.
    void setReplyTimeout(int milliseconds) { m_client.setReplyTimeout(milliseconds); }
    // With a service, each upload first waits for the face-detection service to answer, and
    // the service is started when it is needed; one that cannot be had is a network error.
    void setOnDemandService(OnDemandService *service) { m_client.setOnDemandService(service); }

    // fileName is the picture's file URL as the page has it.
    void calculateMd5(const QString &fileName);
    // Saves the last masked picture to the file that fileUrl names, in the format its
    // suffix gives.
    void saveMaskedImage(const QString &fileUrl);

    // Masks original, the upright picture read from sourcePath, with faceRects as given, then
    // writes and reports it as a masking does.
    void maskAgain(const QString &sourcePath, const QImage &original, const QList<QRect> &faceRects);

Q_SIGNALS:
    void maskedPictureReady(QString md5result, bool gotResult);
    // Follows every maskedPictureReady with true: what that masked picture was made from.
    void pictureMasked(const QString &maskedUrl, const QString &sourcePath, const QSize &pictureSize,
                       const QList<QRect> &faceRects);
    void shouldReportErrorCode(ErrorCodeContainer::ErrorCode errorCode, QString errorMessage, QString errorDetails,
                               QString severityLevel);

private:
    // A picture being read on the thread pool: decoded, then converted to WebP's planes; or, for
    // a JPEG that stores those planes, only read as planes, and decoded once its faces are known.
    struct Reading {
        QFuture<QImage> picture;
        QFuture<QSharedPointer<WebPFrame>> converted;
        bool planesOnly = false;
    };

    void detectAndDisplayByCloud(const QString &picturePath);
    void postUpload(const QByteArray &jpeg, const Reading &reading, const QString &picturePath);
    void parseDetectFacesReply(const FaceDetectClient::Answer &answer, const Reading &reading,
                               const QString &sourcePath);
    void reportCloudFaceDetectError(const FaceDetectClient::Answer &answer);
    // converted: the picture's WebP planes when they were converted ahead.
    void drawFaceRects(QImage picture, const QList<QRect> &faceRects, const QString &sourcePath,
                       const QFuture<QSharedPointer<WebPFrame>> &converted = {});
    // The same for a picture read as planes: the WebP file is made from them, while the picture
    // is decoded in colours and painted beside it, for a later Save.
    void maskPlanes(const QList<QRect> &faceRects, const QString &sourcePath,
                    const QFuture<QSharedPointer<WebPFrame>> &planes);
    QString nextMaskedPath();
    // Shows the masked picture written as `path`, or reports that it was not written.
    void showMaskedPicture(const QImage &masked, const QString &path, const TraceSite &site, const QString &sourcePath,
                           const QList<QRect> &faceRects);
    void reportUndecodable(const TraceSite &site);
    void reportFailure(ErrorCodeContainer::ErrorCode errorCode, const QString &details);

    ClassLogger m_logger{"HoarLogic"};
    FaceDetectClient m_client;
    // Decodes pictures and converts them to WebP's planes, one at a time, while the service
    // searches them.
    QThreadPool m_readingThread;
    ErrorCodeTranslator m_errorCodeTranslator{ProgramFeature::FaceMasking};
    QImage m_currentImage;
    QList<QRect> m_faceRects;
    quint64 m_maskedImageCounter = firstMaskedImageNumber;
    bool m_webSocketDebug = false;
};
