/*
 * Turns CBOR messages from the assess-stock server into signals. processMessage decodes a message,
 * reads its "function" field and dispatch hands a known response to its report method, marking it
 * answered in m_pendingRequests. requestSent records the answer each sent request expects, and a
 * request left unanswered is reported as the NoAnswer error code. Each report method rounds prices
 * to cents and emits either its result or, for a nonzero errorCode, the translated error; a
 * function name with no route is ignored.
 */
#include "AssessStockResponseHandler.h"

#include "CborFieldReader.h"
#include "CborSizeCheck.h"
#include "ErrorCodeContainer.h"

#include <QCborParserError>
#include <QCborValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds a price to cents, halves upward (-2.5 cents gives -2). The cent count goes through
// a 32-bit integer so results match the server's own rounding; a price beyond that range
// saturates at its ends instead of overflowing, and NaN counts as 0.
float roundToCents(double price)
{
    // Caught first: std::clamp passes NaN through, and casting NaN to an integer is undefined.
    if (std::isnan(price)) {
        return 0.0f;
    }
    // Halves go upward: 3.125 gives 312.5 + 0.5 = 313 cents, 3.13; -3.125 gives -312 cents, -3.12.
    const double cents = std::floor(price * 100.0 + 0.5);
    // Beyond 2147483647 cents either way the count saturates; a float near that size keeps no
    // cents anyway.
    const double bounded = std::clamp(cents, static_cast<double>(std::numeric_limits<qint32>::min()),
                                      static_cast<double>(std::numeric_limits<qint32>::max()));
    const auto wholeCents = static_cast<qint32>(bounded);
    // The division happens in double, then the nearest float is taken.
    return static_cast<float>(static_cast<float>(wholeCents) / 100.0);
}

// Only the low 32 bits travel on; the conversion is modular, never undefined.
int lowBits(qint64 value)
{
    // For example 4294967301 gives 5, and 2147483648 gives -2147483648.
    return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(value)));
}

QString pricesText(const char *firstName, double first, const char *secondName, double second)
{
    // Ten significant digits keep the raw price legible beside its rounded value in the debug log.
    return QStringLiteral(", %1: %2, %3: %4")
        .arg(QLatin1String(firstName))
        .arg(first, 0, 'g', 10)
        .arg(QLatin1String(secondName))
        .arg(second, 0, 'g', 10);
}

} // namespace

AssessStockResponseHandler::AssessStockResponseHandler(ProgramFeatures features, QObject *parent)
    : QObject(parent)
    , m_errorCodeTranslator(features)
{
    // An unanswered request is reported through the same path as an error code from the server.
    connect(&m_pendingRequests, &PendingRequests::unanswered, this,
            [this] { reportErrorCode(ErrorCodeContainer::NoAnswer); });
}

void AssessStockResponseHandler::processMessage(const QByteArray &message)
{
    const QCborMap response = decode(message);
    const QString function = CborFieldReader::text(response, QLatin1String("function"));
    m_logger.debug(OMBREL_SITE, QStringLiteral(", function: ") + function);
    dispatch(function, response);
}

void AssessStockResponseHandler::reportErrorCode(qint64 errorCode)
{
    // The signal carries the full 64-bit code, the translator only its low 32 bits: 4294967297 is
    // translated as 1.
    emit shouldReportErrorCode(errorCode, m_errorCodeTranslator.translateErrorCode(lowBits(errorCode)));
}

void AssessStockResponseHandler::requestSent(const QCborMap &request)
{
    // answerFunction names the response this request expects; dispatch later passes the same name
    // to answer().
    m_pendingRequests.add(MessageFactory::answerFunction(request));
}

void AssessStockResponseHandler::abandonPendingRequests()
{
    m_pendingRequests.abandonAll();
}

QCborMap AssessStockResponseHandler::decode(const QByteArray &message) const
{
    // Checked before parsing, so a message whose declared lengths exceed its bytes or that nests
    // too deep never reaches the parser.
    if (!CborSizeCheck::declaredSizesFit(message)) {
        m_logger.warn(
            OMBREL_SITE,
            QStringLiteral(", dropped a message of %1 bytes that declares more than it holds or nests too deep")
                .arg(message.size()));
        return {};
    }
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(message, &error);
    if (error.error != QCborError::NoError) {
        m_logger.warn(OMBREL_SITE, QStringLiteral(", dropped a message of %1 bytes that is not CBOR: %2")
                                       .arg(message.size())
                                       .arg(error.errorString()));
        return {};
    }
    // A valid CBOR value of another type, such as an array or an integer, is dropped as well.
    if (!value.isMap()) {
        m_logger.warn(OMBREL_SITE,
                      QStringLiteral(", dropped a message of %1 bytes that is not a map").arg(message.size()));
        return {};
    }
    return value.toMap();
}

void AssessStockResponseHandler::dispatch(const QString &function, const QCborMap &response)
{
    using Handler = void (AssessStockResponseHandler::*)(const QCborMap &);
    struct Route {
        QLatin1String function;
        Handler handler;
    };
    // Built once; names are compared exactly, case included, and any other function, empty
    // included, matches no route and marks nothing answered.
    static const Route routes[] = {
        {QLatin1String("StockAssessResponse"), &AssessStockResponseHandler::reportStockAssessResponse},
        {QLatin1String("CalculateSellOutPriceResponse"),
         &AssessStockResponseHandler::reportCalculateSellOutPriceResponse},
        {QLatin1String("CalculateFixEffectResponse"), &AssessStockResponseHandler::reportCalculateFixEffectResponse},
        {QLatin1String("RandomStockCodeResponse"), &AssessStockResponseHandler::reportRandomStockCodeResponse},
    };
    for (const Route &route : routes) {
        if (function == route.function) {
            // Marked answered before the handler runs, so a response that carries an error code
            // still counts as an answer.
            m_pendingRequests.answer(function);
            (this->*route.handler)(response);
            return;
        }
    }
}

void AssessStockResponseHandler::reportStockAssessResponse(const QCborMap &response)
{
    // All fields are read and logged, raw and rounded, before the error check, so an error
    // response appears in the debug log too.
    const qint64 holdDateAmount = CborFieldReader::integer(response, QLatin1String("averageHoldDateAmount"));
    const qint64 buyAmount = CborFieldReader::integer(response, QLatin1String("averageBuyAmount"));
    const double holdProfit = CborFieldReader::number(response, QLatin1String("averageHoldProfit"));
    const double buyInPrice = CborFieldReader::number(response, QLatin1String("averageBuyInPrice"));
    const double sellPrice = CborFieldReader::number(response, QLatin1String("averageSellPrice"));
    const qint64 errorCode = CborFieldReader::integer(response, QLatin1String("errorCode"));

    m_logger.debug(OMBREL_SITE, pricesText("profit", holdProfit, "price", buyInPrice));
    const float roundedHoldProfit = roundToCents(holdProfit);
    const float roundedBuyInPrice = roundToCents(buyInPrice);
    const float roundedSellPrice = roundToCents(sellPrice);
    m_logger.debug(OMBREL_SITE, pricesText("profit", roundedHoldProfit, "price", roundedBuyInPrice));

    // A nonzero errorCode replaces the result: only the error is reported.
    if (errorCode != 0) {
        reportErrorCode(errorCode);
        return;
    }
    // The counts are cut to their low 32 bits to fit the signal's int parameters.
    emit shouldReportStockAssessResponse(lowBits(holdDateAmount), roundedHoldProfit, roundedBuyInPrice,
                                         roundedSellPrice, lowBits(buyAmount));
}

void AssessStockResponseHandler::reportCalculateSellOutPriceResponse(const QCborMap &response)
{
    const double quitFixPrice = CborFieldReader::number(response, QLatin1String("quitFixPrice"));
    const double quitSellPrice = CborFieldReader::number(response, QLatin1String("quitSellPrice"));
    const double fixPrice = CborFieldReader::number(response, QLatin1String("fixPrice"));
    const double sellPrice = CborFieldReader::number(response, QLatin1String("sellPrice"));
    const qint64 errorCode = CborFieldReader::integer(response, QLatin1String("errorCode"));

    m_logger.debug(OMBREL_SITE, pricesText("quitSellPrice", quitSellPrice, "fixPrice", fixPrice));
    const float roundedQuitFixPrice = roundToCents(quitFixPrice);
    const float roundedQuitSellPrice = roundToCents(quitSellPrice);
    const float roundedFixPrice = roundToCents(fixPrice);
    const float roundedSellPrice = roundToCents(sellPrice);
    m_logger.debug(OMBREL_SITE, pricesText("quitSellPrice", roundedQuitSellPrice, "fixPrice", roundedFixPrice));

    if (errorCode != 0) {
        reportErrorCode(errorCode);
        return;
    }
    emit shouldReportCalculateSellOutPriceResponse(roundedQuitFixPrice, roundedQuitSellPrice, roundedFixPrice,
                                                   roundedSellPrice);
}

void AssessStockResponseHandler::reportCalculateFixEffectResponse(const QCborMap &response)
{
    const qint64 errorCode = CborFieldReader::integer(response, QLatin1String("errorCode"));
    // Built before the error check so that a failed response is logged in full as well.
    const QString json = m_messageFactory.constructFixEffectResponseJson(QCborValue(response));
    if (errorCode != 0) {
        reportErrorCode(errorCode);
        return;
    }
    emit shouldReportCalculateFixEffectResponse(json);
}

void AssessStockResponseHandler::reportRandomStockCodeResponse(const QCborMap &response)
{
    // Passed on as the server sent it, without any check of its form.
    const QString stockCode = CborFieldReader::text(response, QLatin1String("stockCode"));
    const qint64 errorCode = CborFieldReader::integer(response, QLatin1String("errorCode"));
    if (errorCode != 0) {
        reportErrorCode(errorCode);
        return;
    }
    emit shouldReportRandomStockCodeResponse(stockCode);
}
