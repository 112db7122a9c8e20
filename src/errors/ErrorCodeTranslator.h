#pragma once

#include "ProgramFeatures.h"

#include <QMap>
#include <QObject>
#include <QString>

// Turns error codes and severity levels into their texts. Messages are translated when the
// translator is built, so the translation installed at start-up applies. The codes of face
// masking are known only to a program that masks faces.
class ErrorCodeTranslator : public QObject {
    Q_OBJECT
public:
    explicit ErrorCodeTranslator(ProgramFeatures features, QObject *parent = nullptr);

    // Empty for a code that is not in the table. 64-bit codes are looked up by their low
    // 32 bits.
    QString translateErrorCode(int code) const;
    QString translateSeverityLevel(int level) const;

private:
    QMap<int, QString> m_errorMessages;
    QMap<int, QString> m_severityNames;
};
