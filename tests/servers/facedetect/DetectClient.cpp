/*
 * Sends one HTTP request to a fixed URL and blocks until the reply can be read into a DetectReply.
 * upload, post and get differ only in how they build the request; each hands its QNetworkReply to
 * finish. finish waits, copies status, error, content type, body and parsed JSON, then schedules
 * the reply for deletion. startUpload lets a caller start several uploads and finish each later.
 */
#include "DetectClient.h"

#include "Wait.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkRequest>

namespace {

// Generous, so that sanitizer builds of the service have time for large pictures.
constexpr int kReplyTimeoutMilliseconds = 120000;

} // namespace

DetectClient::DetectClient(const QUrl &url)
    : m_url(url)
{
}

DetectReply DetectClient::upload(const QByteArray &picture, const QString &partName)
{
    return finish(startUpload(picture, partName));
}

DetectReply DetectClient::post(const QByteArray &body, const QByteArray &contentType)
{
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return finish(m_network.post(request, body));
}

DetectReply DetectClient::get()
{
    return finish(m_network.get(QNetworkRequest(m_url)));
}

QNetworkReply *DetectClient::startUpload(const QByteArray &picture, const QString &partName)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"image.jpg\"").arg(partName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
    part.setBody(picture);
    body->append(part);
    QNetworkReply *reply = m_network.post(QNetworkRequest(m_url), body);
    // Parenting the multipart body to the reply frees it along with the reply, which finish
    // deletes later.
    body->setParent(reply);
    return reply;
}

DetectReply DetectClient::finish(QNetworkReply *reply)
{
    DetectReply answer;
    // finished is false if the wait ran out first; the other fields are still read from whatever
    // the reply has.
    answer.finished = waitUntil([reply] { return reply->isFinished(); }, kReplyTimeoutMilliseconds);
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    answer.body = reply->readAll();
    // A body that is not a JSON object leaves json empty, so status and contentType tell such
    // replies apart.
    answer.json = QJsonDocument::fromJson(answer.body).object();
    reply->deleteLater();
    return answer;
}
