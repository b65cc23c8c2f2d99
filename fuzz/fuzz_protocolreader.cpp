#include "protocol/protocolfile.h"

#include <QBuffer>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<ProtocolTable::Row> readInPieces(
    const QByteArray &bytes, const std::vector<qsizetype> &pieces)
{
    ProtocolReader reader;
    qsizetype at = 0;
    for (const qsizetype size : pieces) {
        reader.feed(bytes.constData() + at, size);
        at += size;
    }
    reader.finish();
    return TextRows(reader.takeCells());
}

} // namespace

// Any bytes: the reader must neither crash nor keep more than it turns into rows.
//
// A first byte of 0xF0 or more repeats the rest up to 2 MiB in all, so that short inputs also
// reach the 1 MiB field limit (most runs stay short and fast); the next four bytes give the file
// size the reader reserves rows for when the first of them is 0xF0 or more (up to 2^40 bytes), so
// that the reservation bound is reached.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    const size_t repeat = data[0] >= 0xF0 ? size_t(data[0] - 0xEF) << 16 : 1;
    uint32_t hint = 0;
    std::memcpy(&hint, data + 1, sizeof hint);
    const char *text = reinterpret_cast<const char *>(data + 5);
    const size_t length = size - 5;

    QByteArray bytes;
    for (size_t i = 0; i < repeat && size_t(bytes.size()) + length <= (size_t(2) << 20); ++i) {
        bytes.append(text, qsizetype(length));
    }

    // Two pieces, so that a line split across reads is exercised too.
    const qsizetype half = bytes.size() / 2;
    const auto rows = readInPieces(bytes, { half, bytes.size() - half });
    for (const auto &row : rows) {
        if (ProtocolTable::isBlank(row[ProtocolTable::ColTotal])) {
            __builtin_trap();
        }
    }

    // Lines that lie whole in a piece are read in place, the others byte by byte: whole, or
    // (for short inputs) one byte at a time, the rows are the same.
    if (readInPieces(bytes, { bytes.size() }) != rows) {
        __builtin_trap();
    }
    if (bytes.size() <= (qsizetype(64) << 10)
        && readInPieces(bytes, std::vector<qsizetype>(size_t(bytes.size()), 1)) != rows) {
        __builtin_trap();
    }

    // The same bytes as a file of the given size: the same rows, whatever the size says.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const qint64 sizeHint = data[1] >= 0xF0 ? qint64(hint) << 8 : bytes.size();
    const ReadOutcome read = ReadProtocol(buffer, sizeHint);
    if (read.result != LoadResult::Loaded || read.cells.rowCount() != rows.size()) {
        __builtin_trap();
    }
    return 0;
}
