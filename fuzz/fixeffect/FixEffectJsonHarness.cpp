/*
 * Drops inputs whose declared CBOR sizes overrun their bytes and decodes the rest. The factory
 * then builds the page's JSON from the response, and that JSON is parsed again. It must be an
 * object whose fixEffectList has as many entries as the response's fixEffectList array, each with
 * numeric fixPrice and sellPrice. The first failure found is returned as text.
 */
#include "FixEffectJsonHarness.h"

#include "CborSizeCheck.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString checkEntry(const QJsonValue &entry)
{
    // An entry that is not an object becomes an empty object here, so it fails on fixPrice.
    const QJsonObject prices = entry.toObject();
    for (const QString &key : {QStringLiteral("fixPrice"), QStringLiteral("sellPrice")}) {
        if (!prices.value(key).isDouble()) {
            return QStringLiteral("an entry without a number for ") + key;
        }
    }
    return {};
}

} // namespace

QString FixEffectJsonHarness::run(const QByteArray &input)
{
    // The program drops such messages before it decodes them.
    if (!CborSizeCheck::declaredSizesFit(input)) {
        return {};
    }
    const QCborValue response = QCborValue::fromCbor(input);
    const QString json = m_factory.constructFixEffectResponseJson(response);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // Only the first 400 characters of the JSON go into the report.
        return QStringLiteral("the page would get no JSON object (%1): %2").arg(error.errorString(), json.left(400));
    }
    const QJsonValue list = document.object().value(QStringLiteral("fixEffectList"));
    // A response that is not a map, or has no array under fixEffectList, gives an expected count
    // of 0, so the page's list must then be empty.
    const qsizetype expected = response.toMap().value(QLatin1String("fixEffectList")).toArray().size();
    if (!list.isArray() || list.toArray().size() != expected) {
        return QStringLiteral("%1 elements sent, the list holds %2").arg(expected).arg(list.toArray().size());
    }
    for (const QJsonValue &entry : list.toArray()) {
        const QString failure = checkEntry(entry);
        if (!failure.isEmpty()) {
            return failure;
        }
    }
    return {};
}
