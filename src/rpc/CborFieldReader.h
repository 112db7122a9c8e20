#pragma once

#include <QCborMap>
#include <QLatin1String>
#include <QString>

// Reads the fields of a received message leniently: a missing key or a value of the wrong
// kind gives 0 or the empty string instead of failing, because a server answer must never
// stop the client.
class CborFieldReader {
public:
    CborFieldReader() = delete;

    static QString text(const QCborMap &map, QLatin1String key);
    // Floats are truncated toward zero and saturate at the ends of the 64-bit range.
    static qint64 integer(const QCborMap &map, QLatin1String key);
    static double number(const QCborMap &map, QLatin1String key);

private:
    static qint64 truncateToInteger(double value);
};
