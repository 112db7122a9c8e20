/*
 * Reads typed fields from one request map and records only the first field that is missing or of
 * the wrong type. Callers can read every field first and check isValid once at the end.
 */
#include "RequestReader.h"

RequestReader::RequestReader(const QCborMap &request)
    : m_request(request)
{
}

QString RequestReader::text(const QString &key)
{
    const QCborValue value = m_request.value(key);
    // A missing key reads as an undefined value, which fails isString, so a missing field and a
    // wrong type are reported the same way. A converted value is still returned to the caller.
    if (!value.isString()) {
        reject(key, QStringLiteral("text"));
    }
    return value.toString();
}

double RequestReader::number(const QString &key)
{
    const QCborValue value = m_request.value(key);
    if (!value.isDouble() && !value.isInteger()) {
        reject(key, QStringLiteral("a number"));
    }
    // An integer is converted to a double here, so 3 and 3.0 both read as 3.0.
    return value.toDouble();
}

qint64 RequestReader::integer(const QString &key)
{
    const QCborValue value = m_request.value(key);
    if (!value.isInteger()) {
        // Not converted: a float beyond 64 bits has no integer value.
        reject(key, QStringLiteral("an integer"));
        return 0;
    }
    return value.toInteger();
}

bool RequestReader::isValid() const
{
    return m_problem.isEmpty();
}

QString RequestReader::problem() const
{
    return m_problem;
}

void RequestReader::reject(const QString &key, const QString &expected)
{
    // Only the first problem is kept, so later failed reads do not hide the field that failed
    // first.
    if (isValid()) {
        m_problem = QStringLiteral("%1 is not %2").arg(key, expected);
    }
}
