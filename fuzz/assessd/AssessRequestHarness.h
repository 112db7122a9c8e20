#pragma once

#include "PriceDataStore.h"
#include "RequestHandler.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Hands the input to ombrel-assessd's request handling twice: as one message as it arrives on
// either transport, and as the transaction-list text of a well-formed sell-out request, so that
// the JSON reader sees any text without a CBOR length in the way. Each goes to a handler without
// fees and to one with a broker's fees, over the sample price data. Every message must be
// answered or counted as ignored, never crash; a well-formed request is always answered; an
// answer is a map that lists `function` first and `errorCode` last, with finite numbers, a known
// error code, and fits in one UDP datagram.
class AssessRequestHarness {
public:
    AssessRequestHarness();

    // Empty when all went well, otherwise what did not.
    QString run(const QByteArray &input);

private:
    QString handleMessage(RequestHandler &handler, const QByteArray &message);
    QString handleTransactionList(RequestHandler &handler, const QByteArray &text);

    PriceDataStore m_store;
    std::vector<std::unique_ptr<RequestHandler>> m_handlers;
};
