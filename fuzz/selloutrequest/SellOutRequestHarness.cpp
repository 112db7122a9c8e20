#include "SellOutRequestHarness.h"

#include "MessageFactory.h"

#include <QCborMap>
#include <QCborParserError>
#include <QCborValue>

namespace {

QString fromCodeUnits(const QByteArray &input)
{
    // Any sequence of code units, lone surrogates included: the page's JSON can carry them.
    QString text(input.size() / 2, Qt::Uninitialized);
    memcpy(text.data(), input.constData(), static_cast<size_t>(text.size()) * sizeof(QChar));
    return text;
}

// The CBOR head of a text string of the given length in bytes, written out by hand so that
// the check does not rest on the encoder it checks.
QByteArray textHead(int length)
{
    QByteArray head;
    if (length < 24) {
        head.append(char(0x60 | length));
    } else if (length < 0x100) {
        head.append(char(0x78)).append(char(length));
    } else if (length < 0x10000) {
        head.append(char(0x79)).append(char(length >> 8)).append(char(length));
    } else {
        head.append(char(0x7a));
        for (int shift = 24; shift >= 0; shift -= 8) {
            head.append(char(length >> shift));
        }
    }
    return head;
}

} // namespace

QString SellOutRequestHarness::run(const QByteArray &input)
{
    const QString transactionList = fromCodeUnits(input);
    const QByteArray wire =
        MessageFactory::serializeRequest(MessageFactory::calculateSellOutPriceRequest(transactionList));

    QCborParserError error;
    const QCborValue decoded = QCborValue::fromCbor(wire, &error);
    if (error.error != QCborError::NoError) {
        return QStringLiteral("the request is not well-formed CBOR: ") + error.errorString();
    }
    const QCborMap request = decoded.toMap();
    if (!decoded.isMap() || request.size() != 2 ||
        request.value(QLatin1String("function")).toString() != QLatin1String("CalculateSellOutPrice")) {
        return QStringLiteral("the request is not the sell-out-price map: ") + decoded.toDiagnosticNotation();
    }
    if (!request.value(QLatin1String("transactionList")).isString()) {
        return QStringLiteral("the transaction list did not travel as text");
    }
    // Compared as bytes: Qt's decoder drops a leading byte order mark, the wire keeps it.
    const QByteArray utf8 = transactionList.toUtf8();
    if (transactionList.isValidUtf16() && !wire.endsWith(textHead(utf8.size()) + utf8)) {
        return QStringLiteral("the transaction list changed on the way");
    }
    return {};
}
