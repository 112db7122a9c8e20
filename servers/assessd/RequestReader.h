#pragma once

#include <QCborMap>
#include <QString>

// Reads the typed fields of one request and remembers the first one that is missing or of
// another type; such a request is not answered.
class RequestReader {
public:
    explicit RequestReader(const QCborMap &request);

    QString text(const QString &key);
    // A CBOR integer or float.
    double number(const QString &key);
    // A CBOR integer only.
    qint64 integer(const QString &key);

    bool isValid() const;
    QString problem() const;

private:
    void reject(const QString &key, const QString &expected);

    QCborMap m_request;
    QString m_problem;
};
