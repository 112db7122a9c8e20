/*
 * Carries assess-stock requests to the server as UDP datagrams and passes the datagrams it gets
 * back to the response handler. The constructor reads the server address once, binds an unbound
 * local port and starts listening for readyRead. Each request is sent through send(); only a
 * request that is fully written is handed to the response handler to be waited for, and a failed
 * one is reported as RequestNotSent. Incoming datagrams are filtered by sender before they are
 * decoded.
 */
#include "AssessStockServerCommander.h"

#include "ErrorCodeContainer.h"
#include "MessageFactory.h"
#include "ReportForwarding.h"

AssessStockServerCommander::AssessStockServerCommander(ProgramFeatures features, QObject *parent)
    : QObject(parent)
    , m_responseHandler(features)
    , m_configurationHolder(features)
{
    m_assessStockServerIp = m_configurationHolder.assessStockServerIp();
    // A host name instead of a numeric address gives a null address here; every send() then fails
    // and is reported as RequestNotSent.
    m_serverAddress = QHostAddress(m_assessStockServerIp);
    ReportForwarding::connect(&m_responseHandler, this);
    // Port 0 lets the system pick the local port; a failed bind is only logged, and later sends
    // report their own errors.
    bindSocket();
    connect(&m_udpSocket, &QUdpSocket::readyRead, this, &AssessStockServerCommander::processMessage);
}

void AssessStockServerCommander::requestAssessStockServer(const QCborMap &request)
{
    const QByteArray content = MessageFactory::serializeRequest(request);
    m_logger.debug(OMBREL_SITE, QStringLiteral(", content length: %1").arg(content.size()));
    // requestSent() is reached only after a full write, so a request that was never sent is
    // reported once as RequestNotSent and never also as NoAnswer.
    if (!send(content)) {
        m_responseHandler.reportErrorCode(ErrorCodeContainer::RequestNotSent);
        return;
    }
    m_responseHandler.requestSent(request);
}

void AssessStockServerCommander::processMessage()
{
    // Drains every queued datagram in one notification, because readyRead is not emitted again for
    // datagrams already waiting.
    while (m_udpSocket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udpSocket.receiveDatagram();
        // An unreadable datagram ends this pass; any datagrams still queued are read on the next
        // readyRead.
        if (!datagram.isValid()) {
            m_logger.warn(OMBREL_SITE, QStringLiteral(", receiving failed: ") + m_udpSocket.errorString());
            return;
        }
        if (!isFromServer(datagram)) {
            m_logger.debug(OMBREL_SITE, QStringLiteral(", ignored a datagram from %1 port %2")
                                            .arg(datagram.senderAddress().toString())
                                            .arg(datagram.senderPort()));
            continue;
        }
        m_responseHandler.processMessage(datagram.data());
    }
}

void AssessStockServerCommander::bindSocket()
{
    if (!m_udpSocket.bind(QHostAddress(QHostAddress::Any), 0)) {
        m_logger.warn(OMBREL_SITE, QStringLiteral(", binding failed: ") + m_udpSocket.errorString());
    }
}

bool AssessStockServerCommander::send(const QByteArray &content)
{
    // For example, a request serialized to 70000 bytes exceeds 65507 and is refused before
    // reaching the socket.
    if (content.size() > largestDatagram) {
        m_logger.error(OMBREL_SITE,
                       QStringLiteral(", request of %1 bytes is too large for one datagram").arg(content.size()));
        return false;
    }
    if (m_serverAddress.isNull()) {
        // The socket would otherwise send to the unspecified address, which means this host.
        m_logger.error(OMBREL_SITE, QStringLiteral(", \"%1\" is not a numeric address").arg(m_assessStockServerIp));
        return false;
    }
    // writeDatagram returns -1 on failure, and any count other than the full size is treated as
    // not sent.
    if (m_udpSocket.writeDatagram(content, m_serverAddress, serverPort) != content.size()) {
        m_logger.error(
            OMBREL_SITE,
            QStringLiteral(", sending to \"%1\" failed: %2").arg(m_assessStockServerIp, m_udpSocket.errorString()));
        return false;
    }
    return true;
}

bool AssessStockServerCommander::isFromServer(const QNetworkDatagram &datagram) const
{
    // Tolerant comparison: a dual-stack socket may see an IPv4 sender in its mapped form.
    return datagram.senderPort() == serverPort &&
           datagram.senderAddress().isEqual(m_serverAddress, QHostAddress::TolerantConversion);
}
