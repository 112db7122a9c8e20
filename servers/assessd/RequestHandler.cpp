/*
 * Turns one request message into one response message, or into none. handleMessage checks the
 * declared CBOR lengths against the message size, decodes the message, and passes it to
 * handleRequest. handleRequest reads "function" and dispatches through answer to one of four
 * handlers. Every handler reads its fields through the one shared RequestReader, calls the store
 * or the calculator, and has ResponseFactory build the map. Each rejection goes through ignore,
 * which counts it, logs it and yields nullopt, so no reply is sent. The store is held by reference
 * and must outlive the handler, while the fee schedule is copied.
 */
#include "RequestHandler.h"

#include "AssessLog.h"
#include "CborDeclaredLengths.h"
#include "PositionCalculator.h"
#include "PriceDataStore.h"
#include "RequestReader.h"
#include "ResponseFactory.h"
#include "StockBacktester.h"
#include "TransactionListParser.h"

#include <QRandomGenerator>

namespace {
// Keeps log lines short when a client sends long garbage as a function name.
QString quoted(const QString &text)
{
    // A 100-character name is logged as its first 40 characters followed by ..." so log lines stay
    // short.
    constexpr int shown = 40;
    return QLatin1Char('"') + text.left(shown) + (text.size() > shown ? QStringLiteral("...\"") : QStringLiteral("\""));
}
} // namespace

RequestHandler::RequestHandler(const PriceDataStore &store, const FeeSchedule &fees)
    : m_store(store)
    , m_fees(fees)
{
}

std::optional<QByteArray> RequestHandler::handleMessage(const QByteArray &message)
{
    // This runs before decoding, so a message whose declared lengths exceed its own size never
    // reaches the decoder.
    if (!CborDeclaredLengths::fit(message)) {
        return ignore(QStringLiteral("declares more data than its %1 bytes").arg(message.size()));
    }
    QCborParserError error;
    const QCborValue request = QCborValue::fromCbor(message, &error);
    if (error.error != QCborError::NoError) {
        return ignore(QStringLiteral("not CBOR: %1").arg(error.errorString()));
    }
    const std::optional<QCborMap> response = handleRequest(request);
    if (!response) {
        return std::nullopt;
    }
    return response->toCborValue().toCbor();
}

std::optional<QCborMap> RequestHandler::handleRequest(const QCborValue &request)
{
    if (!request.isMap()) {
        return ignore(QStringLiteral("not a CBOR map"));
    }
    RequestReader reader(request.toMap());
    const QString function = reader.text(QStringLiteral("function"));
    // The handler runs before the reader is checked because it reads its own fields through the
    // same reader. A bad field makes the handler return an empty map, and the check below drops
    // it. A missing or non-text "function" is reported as a field problem, not as an unknown
    // function.
    const std::optional<QCborMap> response = answer(function, reader);
    if (!reader.isValid()) {
        return ignore(reader.problem());
    }
    // answer yields nullopt only for a function name it does not know.
    if (!response) {
        return ignore(QStringLiteral("unknown function %1").arg(quoted(function)));
    }
    return response;
}

std::nullopt_t RequestHandler::ignore(const QString &reason)
{
    // Returning std::nullopt_t lets any function returning an optional end with return
    // ignore(...).
    ++m_ignoredMessageCount;
    qCWarning(lcAssessd).noquote() << "ignored a message:" << reason << "-" << m_ignoredMessageCount
                                   << "ignored so far";
    return std::nullopt;
}

int RequestHandler::ignoredMessageCount() const
{
    return m_ignoredMessageCount;
}

std::optional<QCborMap> RequestHandler::answer(const QString &function, RequestReader &reader) const
{
    if (function == QLatin1String("StockAssessRequest")) {
        return assessStock(reader);
    }
    if (function == QLatin1String("CalculateSellOutPrice")) {
        return calculateSellOutPrice(reader);
    }
    if (function == QLatin1String("CalculateFixEffect")) {
        return calculateFixEffect(reader);
    }
    if (function == QLatin1String("GenerateRandomStockCode")) {
        return generateRandomStockCode();
    }
    return std::nullopt;
}

QCborMap RequestHandler::assessStock(RequestReader &reader) const
{
    const QString stockCode = reader.text(QStringLiteral("stockCode"));
    const double moneyInput = reader.number(QStringLiteral("moneyInput"));
    const double expectedProfit = reader.number(QStringLiteral("expectedProfit"));
    // The empty map is never sent, because handleRequest sees the reader's problem and ignores the
    // message.
    if (!reader.isValid()) {
        return {};
    }
    // An unknown stock code is still answered, with an error response instead of silence.
    if (!m_store.contains(stockCode)) {
        return ResponseFactory::stockAssess({AssessErrorCode::StockCodeInvalid});
    }
    return ResponseFactory::stockAssess(
        StockBacktester::run(m_store.closingPrices(stockCode), moneyInput, expectedProfit, m_fees));
}

QCborMap RequestHandler::calculateSellOutPrice(RequestReader &reader) const
{
    const QString json = reader.text(QStringLiteral("transactionList"));
    if (!reader.isValid()) {
        return {};
    }
    const std::optional<TransactionListParser::TransactionList> list = TransactionListParser::parse(json);
    // A transaction list that does not parse is answered with TransactionListInvalid and zeroed
    // prices.
    if (!list) {
        return ResponseFactory::sellOutPrice({AssessErrorCode::TransactionListInvalid});
    }
    return ResponseFactory::sellOutPrice(
        PositionCalculator::sellOutPrices(list->transactions, list->targetProfit, m_fees));
}

QCborMap RequestHandler::calculateFixEffect(RequestReader &reader) const
{
    // Every field is read before the check, and the reader keeps only the first problem. The
    // money, amount and profit fields must be CBOR integers, while the prices may be integers or
    // floats.
    PositionCalculator::FixEffectInput input;
    input.holdPrice = reader.number(QStringLiteral("holdPrice"));
    input.moneyInput = reader.integer(QStringLiteral("moneyInput"));
    input.holdAmount = reader.integer(QStringLiteral("holdAmount"));
    input.fixLowPrice = reader.number(QStringLiteral("fixLowPrice"));
    input.fixHighPrice = reader.number(QStringLiteral("fixHighPrice"));
    input.expectedProfit = reader.integer(QStringLiteral("expectedProfit"));
    if (!reader.isValid()) {
        return {};
    }
    return ResponseFactory::fixEffect(PositionCalculator::fixEffect(input, m_fees));
}

QCborMap RequestHandler::generateRandomStockCode() const
{
    const QStringList codes = m_store.codes();
    // An empty store is answered with an empty code and StockDataNotEnough.
    if (codes.isEmpty()) {
        return ResponseFactory::randomStockCode(QString(), AssessErrorCode::StockDataNotEnough);
    }
    // bounded(n) returns a value from 0 to n - 1, so the index is always inside the list.
    const int index = static_cast<int>(QRandomGenerator::global()->bounded(codes.size()));
    return ResponseFactory::randomStockCode(codes.at(index), AssessErrorCode::None);
}
