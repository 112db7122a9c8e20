#pragma once

#include "AssessStockResponseHandler.h"

#include <QByteArray>
#include <QString>

// Hands the input to the response handling that both assess-stock transports share, as a
// message from the server or from anyone else: it must be logged and dropped or reported,
// never crash.
class ResponseHarness {
public:
    ResponseHarness();

    // Empty when all went well, otherwise what did not.
    QString run(const QByteArray &input);

private:
    AssessStockResponseHandler m_handler;
};
