#pragma once

#include <QByteArray>

// Whether every length that a CBOR message declares, of a text, a byte string, an array or a
// map, fits in the bytes that follow it. Qt's CBOR parser reserves memory by the declared
// length before it reads the data, so a request of a hundred bytes that declares a text of
// 1.7 GB costs the server hundreds of megabytes; such a request is dropped first. Malformed
// messages pass, for the parser to say what is wrong with them.
class CborDeclaredLengths {
public:
    CborDeclaredLengths() = delete;

    static bool fit(const QByteArray &message);
};
