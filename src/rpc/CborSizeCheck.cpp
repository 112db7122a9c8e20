#include "CborSizeCheck.h"

#include <QCborStreamReader>

namespace {

// No response of the protocol nests deeper than three; deeper is no answer worth reading.
const int deepestNesting = 64;

qint64 remaining(const QCborStreamReader &reader, const QByteArray &message)
{
    return message.size() - reader.currentOffset();
}

bool itemFits(QCborStreamReader &reader, const QByteArray &message, int depth);

// A string sent in chunks declares the length of each chunk; a string of known length is one
// chunk. Reading one byte of a chunk skips the rest of it.
bool stringFits(QCborStreamReader &reader, const QByteArray &message)
{
    char firstByte;
    QCborStreamReader::StringResult<qsizetype> chunk;
    do {
        if (reader.currentStringChunkSize() > remaining(reader, message)) {
            return false;
        }
        chunk = reader.readStringChunk(&firstByte, 1);
    } while (chunk.status == QCborStreamReader::Ok);
    return true;
}

bool containerFits(QCborStreamReader &reader, const QByteArray &message, int depth)
{
    // Every element takes at least one byte, a map's pair at least two.
    const qint64 smallest = reader.isMap() ? 2 : 1;
    if (reader.isLengthKnown() && reader.length() > quint64(remaining(reader, message)) / smallest) {
        return false;
    }
    if (depth >= deepestNesting) {
        return false;
    }
    if (!reader.enterContainer()) {
        return true;
    }
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        if (!itemFits(reader, message, depth + 1)) {
            return false;
        }
    }
    return reader.lastError() != QCborError::NoError || reader.leaveContainer();
}

bool itemFits(QCborStreamReader &reader, const QByteArray &message, int depth)
{
    // Passing a tag leads to the item it tags, which must fit as well.
    while (reader.isTag() && reader.next()) {
    }
    if (reader.isString() || reader.isByteArray()) {
        return stringFits(reader, message);
    }
    if (reader.isArray() || reader.isMap()) {
        return containerFits(reader, message, depth);
    }
    reader.next();
    return true;
}

} // namespace

bool CborSizeCheck::declaredSizesFit(const QByteArray &message)
{
    QCborStreamReader reader(message);
    // Malformed input is left to the parser, which says what is wrong with it.
    return reader.lastError() != QCborError::NoError || itemFits(reader, message, 0);
}
