#pragma once

#include <QByteArray>

// Whether every string (each chunk of a string sent in chunks) and container that a CBOR
// message declares fits in the bytes the message has, and it nests no deeper than 64 levels.
// Qt's CBOR parser reserves memory by the declared sizes before it reads them, so a datagram
// of a hundred bytes that claims a 1.7 GB text costs hundreds of megabytes; a message that
// fails this check is dropped before it gets there. Malformed messages pass, for the parser to say what is wrong with
// them.
class CborSizeCheck {
public:
    CborSizeCheck() = delete;

    static bool declaredSizesFit(const QByteArray &message);
};
