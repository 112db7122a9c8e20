#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

// One answer of the service, read whole.
struct DetectReply {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString contentType;
    QByteArray body;
    QJsonObject json;
    bool finished = false;
};

// Talks to ombrel-facedetect over HTTP the way Quillet does: one multipart/form-data part
// named faceFile, filename image.jpg, type image/jpeg, with a boundary that Qt generates.
class DetectClient {
public:
    explicit DetectClient(const QUrl &url);

    DetectReply upload(const QByteArray &picture, const QString &partName = QStringLiteral("faceFile"));
    DetectReply post(const QByteArray &body, const QByteArray &contentType);
    DetectReply get();

    // Sends an upload without waiting, so that several run at once; finish() waits for it.
    QNetworkReply *startUpload(const QByteArray &picture, const QString &partName = QStringLiteral("faceFile"));
    static DetectReply finish(QNetworkReply *reply);

private:
    QNetworkAccessManager m_network;
    QUrl m_url;
};
