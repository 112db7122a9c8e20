/*
 * Reads received fields so that a wrong kind of value still gives a number.
 */
#include "CborFieldReader.h"

#include <QCborValue>

#include <cmath>
#include <limits>

QString CborFieldReader::text(const QCborMap &map, QLatin1String key)
{
    const QCborValue value = map.value(key);
    return value.isString() ? value.toString() : QString();
}

qint64 CborFieldReader::integer(const QCborMap &map, QLatin1String key)
{
    const QCborValue value = map.value(key);
    if (value.isInteger()) {
        return value.toInteger();
    }
    if (value.isDouble()) {
        // A float sent where an integer is expected is truncated toward zero: 3.9 gives 3, -3.9
        // gives -3, and 1e19 gives the qint64 maximum.
        return truncateToInteger(value.toDouble());
    }
    return 0;
}

double CborFieldReader::number(const QCborMap &map, QLatin1String key)
{
    const QCborValue value = map.value(key);
    if (value.isDouble()) {
        return value.toDouble();
    }
    if (value.isInteger()) {
        // Integers above 2^53 may round here; for example, 2^53 + 1 becomes 2^53.
        return static_cast<double>(value.toInteger());
    }
    return 0.0;
}

qint64 CborFieldReader::truncateToInteger(double value)
{
    // Converting a double outside the target range is undefined, so the ends are handled
    // before the cast; 2^63 itself is exactly representable as a double.
    constexpr double limit = 9223372036854775808.0;
    // NaN has no integer value, so it reads as 0, like a missing field.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= limit) {
        return std::numeric_limits<qint64>::max();
    }
    if (value < -limit) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(value);
}
