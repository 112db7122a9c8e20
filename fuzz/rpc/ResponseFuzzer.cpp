// Feeds arbitrary bytes to the response handling that both assess-stock transports share:
// whatever the server or anyone else sends must be logged and dropped, never crash.
#include "AssessStockResponseHandler.h"

#include <QByteArray>

#include <log4cxx/level.h>
#include <log4cxx/logger.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every message is logged; formatting lines that nobody reads would only slow the search.
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getOff());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static AssessStockResponseHandler handler;
    // Raw data without a copy, so that reading past the input's end is caught.
    handler.processMessage(QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size)));
    return 0;
}
