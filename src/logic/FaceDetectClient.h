#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class OnDemandService;
class QNetworkAccessManager;
class QNetworkReply;
class QObject;

// The face-detection service as every masking asks it: one POST to the service's URL whose
// multipart body holds one part, "faceFile" (file name image.jpg, type image/jpeg), and the
// faces its JSON reply reports.
class FaceDetectClient {
public:
    // What one request came to.
    struct Answer {
        enum class Outcome {
            Faces,
            // The service answered, but not with "ret" 0 in a JSON object.
            Refused,
            // No answer: connection, HTTP status, time-out.
            NetworkFailure,
            // No service could be had; nothing was sent.
            Unavailable,
        };
        Outcome outcome = Outcome::Unavailable;
        QList<QRect> faces;
        // The reply's body as it came.
        QByteArray content;
        // For a refusal the service's own message or the body, for a network failure the
        // reply's error text, for an unavailable service the reason.
        QString details;
        // The reply's QNetworkReply::NetworkError.
        int networkError = 0;
    };
    using Handler = std::function<void(const Answer &)>;

    static constexpr int defaultReplyTimeoutMilliseconds = 30000;

    // The bundled service for serviceUrl, started as ombrel-facedetect --address <host> --port
    // <port> when nothing answers there; null where the program does not sit in the installed
    // layout.
    static OnDemandService *bundledService(const QString &serviceUrl, QObject *parent = nullptr);

    FaceDetectClient(QNetworkAccessManager *network, const QString &serviceUrl);

    QString serviceUrl() const { return m_serviceUrl; }
    // A service that stays silent this long counts as a network failure.
    void setReplyTimeout(int milliseconds) { m_replyTimeoutMilliseconds = milliseconds; }
    // With a service, each request first waits for the face-detection service to answer, and
    // the service is started when it is needed.
    void setOnDemandService(OnDemandService *service) { m_onDemandService = service; }

    // Sends jpeg and calls handler with the answer on context's thread; not when context is
    // gone by then.
    void detect(QObject *context, const QByteArray &jpeg, Handler handler) const;

    // The faces of a reply: numbers with a fraction round to the nearest integer, strings of
    // decimal digits give their number, anything else 0.
    static QList<QRect> parseFaceRecords(const QJsonObject &reply);

private:
    void post(QObject *context, const QByteArray &jpeg, const Handler &handler) const;
    static Answer answerOf(QNetworkReply *reply);

    QNetworkAccessManager *m_network;
    QString m_serviceUrl;
    OnDemandService *m_onDemandService = nullptr;
    int m_replyTimeoutMilliseconds = defaultReplyTimeoutMilliseconds;
};
