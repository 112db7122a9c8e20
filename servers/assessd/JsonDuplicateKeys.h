#pragma once

#include <QByteArray>

// Whether an object of a JSON text names one key twice. Qt 5.15's JSON parser leaks the earlier
// value of such a key when that value is an array or an object, so a text of this kind, which
// no client writes, is refused before it reaches the parser. A key is compared as the parser
// reads it, escapes decoded. Malformed text is left to the parser.
class JsonDuplicateKeys {
public:
    JsonDuplicateKeys() = delete;

    static bool found(const QByteArray &json);
};
