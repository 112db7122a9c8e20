/*
 * Builds the CBOR request maps sent to the server and encodes them to bytes, and tells which
 * response function answers each request. Each map names its operation under "function", with the
 * parameters after it in a fixed insertion order. The one instance method works the other way: it
 * turns a fix-effect response's list of prices into indented JSON text for display and logs it,
 * with finitePrice standing in for any price that JSON cannot hold.
 */
#include "MessageFactory.h"

#include "CborFieldReader.h"

#include <QCborArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cmath>

MessageFactory::MessageFactory(QObject *parent)
    : QObject(parent)
{
}

QString MessageFactory::constructFixEffectResponseJson(const QCborValue &message) const
{
    // A message that is not a map, or that lacks the list, yields an empty array, so the result is
    // a fixEffectList with no entries rather than an error.
    const QCborArray fixEffects = message.toMap().value(QLatin1String("fixEffectList")).toArray();
    QJsonArray fixEffectList;
    for (const QCborValue &element : fixEffects) {
        // A non-map element reads as an empty map and still gives an entry, so the JSON list keeps
        // the length and order of the CBOR one.
        const QCborMap fixEffect = element.toMap();
        fixEffectList.append(QJsonObject{
            {QStringLiteral("fixPrice"), finitePrice(fixEffect, QLatin1String("fixPrice"))},
            {QStringLiteral("sellPrice"), finitePrice(fixEffect, QLatin1String("sellPrice"))},
        });
    }
    const QJsonObject root{{QStringLiteral("fixEffectList"), fixEffectList}};
    // Indented form: four spaces a level, members in key order, so fixPrice before sellPrice.
    const QString json = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
    m_logger.warn(OMBREL_SITE, QStringLiteral(", fix effect json:") + json);
    return json;
}

double MessageFactory::finitePrice(const QCborMap &fixEffect, QLatin1String key) const
{
    // JSON has no NaN or infinity: Qt would write null where the page expects a number.
    const double price = CborFieldReader::number(fixEffect, key);
    // For example, NaN or infinity is logged and written as 0, while 12.5 passes unchanged.
    if (std::isfinite(price)) {
        return price;
    }
    m_logger.warn(OMBREL_SITE, QStringLiteral(", %1 is not a finite number, shown as 0").arg(key));
    return 0.0;
}

QCborMap MessageFactory::stockAssessRequest(const QString &stockCode, float initialMoney, float targetProfit)
{
    QCborMap request;
    request.insert(QLatin1String("function"), QLatin1String("StockAssessRequest"));
    request.insert(QLatin1String("stockCode"), stockCode);
    // The float is widened to a double before insertion, so the wire carries its exact binary
    // value: 0.1f goes out as 0.100000001490116..., not as 0.1.
    request.insert(QLatin1String("moneyInput"), static_cast<double>(initialMoney));
    request.insert(QLatin1String("expectedProfit"), static_cast<double>(targetProfit));
    return request;
}

QCborMap MessageFactory::calculateSellOutPriceRequest(const QString &priceTransactionListJson)
{
    QCborMap request;
    request.insert(QLatin1String("function"), QLatin1String("CalculateSellOutPrice"));
    // The list stays a JSON text inside a CBOR string and is not parsed into CBOR.
    request.insert(QLatin1String("transactionList"), priceTransactionListJson);
    return request;
}

QCborMap MessageFactory::calculateFixEffectRequest(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice,
                                                   float fixHighPrice, int fixMoney)
{
    QCborMap request;
    request.insert(QLatin1String("function"), QLatin1String("CalculateFixEffect"));
    request.insert(QLatin1String("holdPrice"), static_cast<double>(holdPrice));
    // Integers go in as qint64, so they stay CBOR integers rather than doubles. The keys go in an
    // order unlike the parameters', and because the map keeps insertion order, moving one of these
    // lines changes the bytes.
    request.insert(QLatin1String("moneyInput"), static_cast<qint64>(fixMoney));
    request.insert(QLatin1String("holdAmount"), static_cast<qint64>(holdAmount));
    request.insert(QLatin1String("fixLowPrice"), static_cast<double>(fixLowPrice));
    request.insert(QLatin1String("fixHighPrice"), static_cast<double>(fixHighPrice));
    request.insert(QLatin1String("expectedProfit"), static_cast<qint64>(targetProfit));
    return request;
}

QCborMap MessageFactory::generateRandomStockCodeRequest()
{
    QCborMap request;
    request.insert(QLatin1String("function"), QLatin1String("GenerateRandomStockCode"));
    return request;
}

QString MessageFactory::answerFunction(const QCborMap &request)
{
    static const QMap<QString, QString> answers{
        {QStringLiteral("StockAssessRequest"), QStringLiteral("StockAssessResponse")},
        {QStringLiteral("CalculateSellOutPrice"), QStringLiteral("CalculateSellOutPriceResponse")},
        {QStringLiteral("CalculateFixEffect"), QStringLiteral("CalculateFixEffectResponse")},
        {QStringLiteral("GenerateRandomStockCode"), QStringLiteral("RandomStockCodeResponse")},
    };
    // A request with no function, or with an unknown one, finds no entry, and QMap::value then
    // returns an empty string.
    return answers.value(CborFieldReader::text(request, QLatin1String("function")));
}

QByteArray MessageFactory::serializeRequest(const QCborMap &request)
{
    // QCborMap keeps insertion order, and without transformation options Qt writes every
    // double in full width; the request encoding tests hold both to the byte.
    return request.toCborValue().toCbor();
}
