#include "CborDeclaredLengths.h"

#include <QCborStreamReader>

namespace {

qint64 unread(const QCborStreamReader &reader, const QByteArray &message)
{
    return message.size() - reader.currentOffset();
}

// A pair of a map takes two bytes at least, an element of an array one; halving the bytes
// rather than doubling the length cannot overflow.
bool containerFits(const QCborStreamReader &reader, const QByteArray &message)
{
    const quint64 bytes = quint64(unread(reader, message));
    return !reader.isLengthKnown() || reader.length() <= (reader.isMap() ? bytes / 2 : bytes);
}

// Skips a text or byte string chunk by chunk (a string of known length is one chunk), while
// each chunk fits in what is left of the message. Reading one byte of a chunk skips the rest.
bool skipString(QCborStreamReader &reader, const QByteArray &message)
{
    char firstByte;
    QCborStreamReader::StringResult<qsizetype> chunk;
    do {
        if (reader.currentStringChunkSize() > unread(reader, message)) {
            return false;
        }
        chunk = reader.readStringChunk(&firstByte, 1);
    } while (chunk.status == QCborStreamReader::Ok);
    return true;
}

} // namespace

bool CborDeclaredLengths::fit(const QByteArray &message)
{
    QCborStreamReader reader(message);
    int depth = 0;
    // Walks the items in order without recursion; the parser itself refuses deep nesting.
    while (reader.lastError() == QCborError::NoError) {
        if (!reader.hasNext()) {
            if (depth == 0) {
                return true;
            }
            reader.leaveContainer();
            --depth;
        } else if (reader.isString() || reader.isByteArray()) {
            if (!skipString(reader, message)) {
                return false;
            }
        } else if (reader.isContainer()) {
            if (!containerFits(reader, message)) {
                return false;
            }
            reader.enterContainer();
            ++depth;
        } else {
            // A tag is passed by itself; the item it tags comes next.
            reader.next();
        }
    }
    return true;
}
