#pragma once

#include "MessageFactory.h"

#include <QByteArray>
#include <QString>

// Decodes the input as CBOR, unless it declares more than it holds (the program drops those
// first), and builds the fix-effect JSON the page displays from it. Whatever the server sent,
// the page must get a JSON object whose list has one entry, with two numbers, for every
// element the server's list had.
class FixEffectJsonHarness {
public:
    // Empty when all went well, otherwise what did not.
    QString run(const QByteArray &input);

private:
    MessageFactory m_factory;
};
