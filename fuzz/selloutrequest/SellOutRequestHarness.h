#pragma once

#include <QByteArray>
#include <QString>

// Takes the input as the transaction-list text a page hands over (UTF-16 code units, as a
// QString holds them), builds the sell-out-price request and serialises it. The bytes must
// be one well-formed CBOR map with the request's two members, and a well-formed text must
// arrive unchanged.
class SellOutRequestHarness {
public:
    // Empty when all went well, otherwise what did not.
    QString run(const QByteArray &input);
};
