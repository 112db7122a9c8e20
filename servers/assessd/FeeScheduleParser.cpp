/*
 * Reads a small "key = value" file into a FeeSchedule. read caps the file size and decodes it as
 * UTF-8. parse walks the lines, skipping blanks and '#' comments, and readLine checks each line's
 * key and value. The first problem ends parsing with a message naming its line. Keys not given
 * default to 0, and percentages become fractions.
 */
#include "FeeScheduleParser.h"

#include <QFile>
#include <QRegularExpression>

namespace {
const QString CommissionKey = QStringLiteral("commission");
const QString MinimumCommissionKey = QStringLiteral("minimum-commission");
const QString StampDutyKey = QStringLiteral("stamp-duty");
const QString TransferFeeKey = QStringLiteral("transfer-fee");
// The unknown-key message lists the keys in this order.
const QStringList Keys{CommissionKey, MinimumCommissionKey, StampDutyKey, TransferFeeKey};
} // namespace

FeeScheduleParser::Result FeeScheduleParser::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    }
    // Reading one byte past the limit tells a file at the limit from a larger one without loading
    // all of it.
    const QByteArray bytes = file.read(MaximumFileSize + 1);
    if (bytes.size() > MaximumFileSize) {
        return failure(QStringLiteral("is larger than %1 bytes, which no fee schedule is").arg(MaximumFileSize));
    }
    return parse(QString::fromUtf8(bytes));
}

FeeScheduleParser::Result FeeScheduleParser::parse(const QString &text)
{
    QHash<QString, double> values;
    // Splitting on '\n' alone leaves the '\r' of CRLF files, which trimmed removes.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int index = 0; index < lines.size(); ++index) {
        const QString line = lines.at(index).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QString problem = readLine(line, values);
        if (!problem.isEmpty()) {
            return failure(QStringLiteral("line %1: %2").arg(index + 1).arg(problem));
        }
    }
    // "commission = 0.025%" gives a rate of 0.00025, while "minimum-commission = 5" stays 5.
    return {FeeSchedule(values.value(CommissionKey) / 100.0, values.value(MinimumCommissionKey),
                        values.value(StampDutyKey) / 100.0, values.value(TransferFeeKey) / 100.0),
            {}};
}

// Stores the line's value under its key; the reason when the line is not "key = value" with a
// known key, given once, and a value in range.
QString FeeScheduleParser::readLine(const QString &line, QHash<QString, double> &values)
{
    // Only the first '=' splits, so "commission = 1=2%" gives the value "1=2%", which fails the
    // decimal check.
    const int equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) {
        return QStringLiteral("expected \"key = value\", found \"%1\"").arg(line);
    }
    const QString key = line.left(equals).trimmed();
    if (!Keys.contains(key)) {
        return QStringLiteral("unknown key \"%1\"; the keys are %2").arg(key, Keys.join(QStringLiteral(", ")));
    }
    if (values.contains(key)) {
        return QStringLiteral("%1 is given twice").arg(key);
    }
    const std::optional<double> value = valueFrom(key, line.mid(equals + 1).trimmed());
    if (!value) {
        return expectedValue(key);
    }
    values.insert(key, *value);
    return {};
}

// The minimum commission is an amount; every other key is a rate in percent, with its '%'.
std::optional<double> FeeScheduleParser::valueFrom(const QString &key, const QString &text)
{
    if (key == MinimumCommissionKey) {
        return decimalFrom(text, MaximumMinimumCommission);
    }
    if (!text.endsWith(QLatin1Char('%'))) {
        return std::nullopt;
    }
    // For "0.025 %" the '%' is chopped and the space trimmed, leaving "0.025".
    return decimalFrom(text.chopped(1).trimmed(), MaximumRatePercent);
}

// Plain decimals only ("5", "0.025"): no sign, exponent or words such as "inf".
std::optional<double> FeeScheduleParser::decimalFrom(const QString &text, double maximum)
{
    // "5." and ".5" are refused as well, since a fraction needs digits on both sides of the point.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!decimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    const double value = text.toDouble();
    if (value > maximum) {
        return std::nullopt;
    }
    return value;
}

QString FeeScheduleParser::expectedValue(const QString &key)
{
    if (key == MinimumCommissionKey) {
        return QStringLiteral("%1 needs an amount from 0 to %2, such as 5.00").arg(key).arg(MaximumMinimumCommission);
    }
    return QStringLiteral("%1 needs a percentage from 0% to %2%, such as 0.025%").arg(key).arg(MaximumRatePercent);
}

FeeScheduleParser::Result FeeScheduleParser::failure(const QString &error)
{
    return {std::nullopt, error};
}
