/*
 * Decides whether an HTTP request is the expected face upload and keeps its JPEG and decoded
 * picture. check() tests the method, the multipart boundary, the body framing and that there is a
 * single part, in that order. checkPart() then tests the part's headers and content. The first
 * failed rule sets the problem text and stops, so problem() always names the earliest fault.
 */
#include "FaceUpload.h"

#include <QList>
#include <QRegularExpression>

namespace {

QByteArray boundaryOf(const QByteArray &contentType)
{
    // The pattern is case-insensitive and takes an optionally quoted boundary that runs up to a
    // quote or semicolon. It must reach the end of the string, so "multipart/form-data;
    // boundary=\"xyz\"" yields xyz, while any parameter after the boundary makes the match fail.
    static const QRegularExpression pattern(QStringLiteral("^multipart/form-data;\\s*boundary=\"?([^\";]+)\"?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(contentType.trimmed()));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// The header lines of a part, keyed by lower-case name.
QList<QPair<QByteArray, QByteArray>> headersOf(const QByteArray &block)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    // Splitting on '\n' leaves a '\r' at each line end, and trimmed() removes it. Lines with no
    // colon, or with a colon first, are skipped, and repeated names are all kept in order.
    for (const QByteArray &line : block.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0) {
            headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
    }
    return headers;
}

QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        // When a name appears more than once, the first occurrence wins. A missing header gives an
        // empty value.
        if (header.first == name) {
            return header.second;
        }
    }
    return QByteArray();
}

} // namespace

FaceUpload FaceUpload::parse(const QByteArray &method, const QByteArray &target, const QByteArray &contentType,
                             const QByteArray &body)
{
    FaceUpload upload;
    upload.m_target = target;
    upload.check(method, contentType, body);
    return upload;
}

void FaceUpload::check(const QByteArray &method, const QByteArray &contentType, const QByteArray &body)
{
    if (method != "POST") {
        m_problem = QStringLiteral("method is %1").arg(QString::fromLatin1(method));
        return;
    }
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty()) {
        m_problem = QStringLiteral("content type is %1").arg(QString::fromLatin1(contentType));
        return;
    }
    // The closing delimiter must be followed by a final CRLF. For boundary b,
    // "--b\r\nH\r\n\r\nD\r\n--b--\r\n" leaves the inner text "H\r\n\r\nD".
    const QByteArray opening = "--" + boundary + "\r\n";
    const QByteArray closing = "\r\n--" + boundary + "--\r\n";
    if (!body.startsWith(opening) || !body.endsWith(closing)) {
        m_problem = QStringLiteral("body is not framed by the boundary");
        return;
    }
    const QByteArray inner = body.mid(opening.size(), body.size() - opening.size() - closing.size());
    // Any further delimiter inside the framed text means a second part.
    if (inner.contains("\r\n--" + boundary)) {
        m_problem = QStringLiteral("body has more than one part");
        return;
    }
    checkPart(inner);
}

void FaceUpload::checkPart(const QByteArray &part)
{
    // Only the text before the first blank line is read as headers, and everything after it is the
    // part body.
    const int headerEnd = part.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        m_problem = QStringLiteral("part has no header block");
        return;
    }
    const auto headers = headersOf(part.left(headerEnd));
    const QByteArray disposition = headerValue(headers, "content-disposition");
    // The disposition is compared as one exact string, so a different parameter order, spacing or
    // quoting is reported as a problem.
    if (disposition != "form-data; name=\"faceFile\"; filename=\"image.jpg\"") {
        m_problem = QStringLiteral("part disposition is %1").arg(QString::fromLatin1(disposition));
        return;
    }
    if (headerValue(headers, "content-type") != "image/jpeg") {
        m_problem = QStringLiteral("part type is %1").arg(QString::fromLatin1(headerValue(headers, "content-type")));
        return;
    }
    // The bytes and the picture are stored before the JPEG test, so they stay readable even when
    // the part is rejected.
    m_jpeg = part.mid(headerEnd + 4);
    m_picture = QImage::fromData(m_jpeg, "JPEG");
    // Both the start-of-image bytes and a successful decode are required.
    if (!m_jpeg.startsWith("\xFF\xD8\xFF") || m_picture.isNull()) {
        m_problem = QStringLiteral("part body is not a JPEG picture");
    }
}
