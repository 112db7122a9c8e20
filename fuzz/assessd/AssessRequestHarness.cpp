/*
 * Feeds each fuzz input to two request handlers, one without fees and one with the broker's
 * schedule, sharing one loaded price store. Each input goes in twice: as a raw message, and
 * wrapped as the transaction list of a valid sell-out request. Answers are checked in order: size
 * against one datagram, key order from function to errorCode, a known error code, then finite
 * numbers throughout. The first failure found is returned and the rest are skipped.
 */
#include "AssessRequestHarness.h"

#include "AssessErrorCode.h"
#include "FeeSchedule.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

#include <cmath>

namespace {

// The largest UDP payload over IPv4: every answer goes back in one datagram.
constexpr int largestDatagram = 65507;

// Only the listed codes pass; any other value, including the -1 that stands for a missing code,
// falls to default.
bool knownErrorCode(qint64 code)
{
    switch (code) {
    case AssessErrorCode::None:
    case AssessErrorCode::StockPriceTooHigh:
    case AssessErrorCode::StockDataNotEnough:
    case AssessErrorCode::StockCodeInvalid:
    case AssessErrorCode::TransactionListInvalid:
    case AssessErrorCode::NothingHeld:
    case AssessErrorCode::ValueInvalid:
    case AssessErrorCode::PriceRangeTooLarge:
        return true;
    default:
        return false;
    }
}

// The README's broker: commission 0.025 % with at least 5.00 a trade, stamp duty 0.05 % on
// sells, transfer fee 0.001 %.
FeeSchedule brokersFees()
{
    return FeeSchedule(0.00025, 5.00, 0.0005, 0.00001);
}

// Walks arrays and maps depth first and returns the first non-finite double it meets; map keys are
// not checked.
QString checkNumbers(const QCborValue &value)
{
    if (value.isDouble() && !std::isfinite(value.toDouble())) {
        return QStringLiteral("a number that is not finite");
    }
    if (value.isArray()) {
        for (const QCborValue &element : value.toArray()) {
            const QString failure = checkNumbers(element);
            if (!failure.isEmpty()) {
                return failure;
            }
        }
    }
    if (value.isMap()) {
        for (auto entry = value.toMap().cbegin(); entry != value.toMap().cend(); ++entry) {
            const QString failure = checkNumbers(entry.value());
            if (!failure.isEmpty()) {
                return failure;
            }
        }
    }
    return {};
}

QString checkAnswer(const QByteArray &answer)
{
    if (answer.size() > largestDatagram) {
        return QStringLiteral("an answer of %1 bytes does not fit in a datagram").arg(answer.size());
    }
    // Bytes that do not decode as a map give an empty map, which the next check rejects.
    const QCborMap map = QCborValue::fromCbor(answer).toMap();
    // QCborMap keeps its entries in decoded order, so the first and last keys are the ones at the
    // ends of the encoding.
    if (map.isEmpty() || map.cbegin().key().toString() != QLatin1String("function") ||
        (map.cend() - 1).key().toString() != QLatin1String("errorCode")) {
        return QStringLiteral("an answer that does not run from function to errorCode: ") + answer.toHex();
    }
    // A missing or non-integer code reads as -1.
    const qint64 code = map.value(QLatin1String("errorCode")).toInteger(-1);
    if (!knownErrorCode(code)) {
        return QStringLiteral("an unknown error code %1").arg(code);
    }
    return checkNumbers(map);
}

QByteArray sellOutRequest(const QByteArray &transactionList)
{
    QCborMap request;
    request.insert(QStringLiteral("function"), QStringLiteral("CalculateSellOutPrice"));
    // fromUtf8 replaces invalid sequences, so any input yields a well-formed request that must be
    // answered.
    request.insert(QStringLiteral("transactionList"), QString::fromUtf8(transactionList));
    return request.toCborValue().toCbor();
}

} // namespace

AssessRequestHarness::AssessRequestHarness()
{
    m_store.load(QStringLiteral(OMBREL_ASSESSD_SAMPLE_DATA));
    m_handlers.push_back(std::make_unique<RequestHandler>(m_store));
    m_handlers.push_back(std::make_unique<RequestHandler>(m_store, brokersFees()));
}

QString AssessRequestHarness::run(const QByteArray &input)
{
    for (const std::unique_ptr<RequestHandler> &handler : m_handlers) {
        // Both checks run for a handler before either result is looked at.
        for (const QString &failure : {handleMessage(*handler, input), handleTransactionList(*handler, input)}) {
            if (!failure.isEmpty()) {
                return failure;
            }
        }
    }
    return {};
}

QString AssessRequestHarness::handleMessage(RequestHandler &handler, const QByteArray &message)
{
    const int ignoredBefore = handler.ignoredMessageCount();
    const std::optional<QByteArray> answer = handler.handleMessage(message);
    const int ignored = handler.ignoredMessageCount() - ignoredBefore;
    // An answered message must leave the count unchanged, and an unanswered one must raise it by
    // exactly one. A drop from 3 to 4 passes; 3 to 5 fails.
    if (answer ? ignored != 0 : ignored != 1) {
        return QStringLiteral("a message %1 and counted %2 times as ignored")
            .arg(answer ? QStringLiteral("answered") : QStringLiteral("not answered"))
            .arg(ignored);
    }
    return answer ? checkAnswer(*answer) : QString();
}

QString AssessRequestHarness::handleTransactionList(RequestHandler &handler, const QByteArray &text)
{
    const std::optional<QByteArray> answer = handler.handleMessage(sellOutRequest(text));
    if (!answer) {
        return QStringLiteral("a well-formed sell-out request was not answered");
    }
    const qint64 code = QCborValue::fromCbor(*answer).toMap().value(QLatin1String("errorCode")).toInteger(-1);
    // A sell-out request may only succeed, reject the list, or find nothing held.
    if (code != AssessErrorCode::None && code != AssessErrorCode::TransactionListInvalid &&
        code != AssessErrorCode::NothingHeld) {
        return QStringLiteral("a sell-out answer with error code %1").arg(code);
    }
    return checkAnswer(*answer);
}
