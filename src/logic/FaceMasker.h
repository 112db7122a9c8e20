#pragma once

#include "ClassLogger.h"
#include "ErrorCodeContainer.h"
#include "ErrorCodeTranslator.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class OnDemandService;
class QNetworkAccessManager;
class QNetworkReply;

// Masks the faces of a picture: uploads it to the face-detection service, paints an opaque
// white box over every face the service reports, saves the result as
// "vej.<n>.webp" in the working directory and announces its URL.
//
// Every request ends in exactly one maskedPictureReady: with the masked picture's URL and
// true, or with an empty URL and false after shouldReportErrorCode has said what failed.
// Decoding, encoding and painting run on Qt's thread pool, so a large photo never holds up
// the thread the masker lives on; their results come back to that thread.
class FaceMasker : public QObject {
    Q_OBJECT
public:
    static constexpr quint64 firstMaskedImageNumber = 134911;
    static constexpr int defaultReplyTimeoutMilliseconds = 30000;

    FaceMasker(QNetworkAccessManager *network, const QString &faceDetectUrl, QObject *parent = nullptr);

    void setWebSocketDebug(bool enabled) { m_webSocketDebug = enabled; }
    // A service that stays silent this long counts as a network failure.
    void setReplyTimeout(int milliseconds) { m_replyTimeoutMilliseconds = milliseconds; }
    // With a service, each upload first waits for the face-detection service to answer, and
    // the service is started when it is needed; one that cannot be had is a network error.
    void setOnDemandService(OnDemandService *service) { m_onDemandService = service; }

    // fileName is the picture's file URL as the page has it.
    void calculateMd5(const QString &fileName);
    // Saves the last masked picture to the file that fileUrl names, in the format its
    // suffix gives.
    void saveMaskedImage(const QString &fileUrl);

    // The steps of one masking, open to measurement: the picture upright, in 32-bit colour and
    // without metadata (null when unreadable); the boxes painted; the faces of a reply.
    static QImage loadPicture(const QString &path);
    static void paintFaceRects(QImage &picture, const QList<QRect> &faceRects);
    static QList<QRect> parseFaceRecords(const QJsonObject &reply);
    // Masks original, the upright picture read from sourcePath, with faceRects as given, then
    // writes and reports it as a masking does.
    void maskAgain(const QString &sourcePath, const QImage &original, const QList<QRect> &faceRects);

    // What is sent to the service: the file's own JPEG without its metadata when it is a JPEG
    // that stands upright, otherwise the picture (as loadPicture gives it) encoded anew; empty
    // when neither works. Waits for the picture only in the second case.
    static QByteArray uploadOf(const QString &path, QFuture<QImage> picture);
    // The masked picture as it is written: lossy WebP, empty when it cannot be encoded.
    static QByteArray webpOf(const QImage &picture);

Q_SIGNALS:
    void maskedPictureReady(QString md5result, bool gotResult);
    // Follows every maskedPictureReady with true: what that masked picture was made from.
    void pictureMasked(const QString &maskedUrl, const QString &sourcePath, const QSize &pictureSize,
                       const QList<QRect> &faceRects);
    void shouldReportErrorCode(ErrorCodeContainer::ErrorCode errorCode, QString errorMessage, QString errorDetails,
                               QString severityLevel);

private:
    void detectAndDisplayByCloud(const QString &picturePath, const QString &serviceUrl);
    void postUpload(const QByteArray &jpeg, const QFuture<QImage> &picture, const QString &picturePath,
                    const QString &serviceUrl);
    void post(const QByteArray &jpeg, const QFuture<QImage> &picture, const QString &picturePath,
              const QString &serviceUrl);
    void parseDetectFacesReply(QNetworkReply *reply);
    void reportCloudFaceDetectError(QNetworkReply *reply);
    void drawFaceRects(QImage picture, const QList<QRect> &faceRects, const QString &sourcePath);
    void showMaskedPicture(const QImage &masked, const QString &path, const TraceSite &site);
    void reportFailure(ErrorCodeContainer::ErrorCode errorCode, const QString &details);

    ClassLogger m_logger{"HoarLogic"};
    QNetworkAccessManager *m_network;
    QString m_faceDetectUrl;
    OnDemandService *m_onDemandService = nullptr;
    ErrorCodeTranslator m_errorCodeTranslator{ProgramFeature::FaceMasking};
    QImage m_currentImage;
    QList<QRect> m_faceRects;
    quint64 m_maskedImageCounter = firstMaskedImageNumber;
    bool m_webSocketDebug = false;
    int m_replyTimeoutMilliseconds = defaultReplyTimeoutMilliseconds;
    // The picture each reply in flight was sent for, decoded or still decoding.
    QHash<QNetworkReply *, QFuture<QImage>> m_picturesInFlight;
    // The file each reply in flight was read from.
    QHash<QNetworkReply *, QString> m_sourcesInFlight;
};
