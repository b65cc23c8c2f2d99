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
// The first byte is not read (inputs of earlier corpora begin with one); when the second is 0xFF,
// it and the next three give the file size the reader is told (up to 1 MiB), so that a wrong
// size is exercised too. Nothing here allocates much: the field limit and the bound
// of the reservation are checked by the tests (a run here costs well under a millisecond, so
// that the fuzzer makes thousands a second).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    uint32_t hint = 0;
    std::memcpy(&hint, data + 1, sizeof hint);
    QByteArray bytes(reinterpret_cast<const char *>(data + 5), qsizetype(size - 5));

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
    if (bytes.size() <= (qsizetype(4) << 10)
        && readInPieces(bytes, std::vector<qsizetype>(size_t(bytes.size()), 1)) != rows) {
        __builtin_trap();
    }

    // The same bytes as a file of the given size: the same rows, whatever the size says.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const qint64 sizeHint = data[1] == 0xFF ? qint64(hint >> 12) : bytes.size();
    const ReadOutcome read = ReadProtocol(buffer, sizeHint);
    if (read.result != LoadResult::Loaded || read.cells.rowCount() != rows.size()) {
        __builtin_trap();
    }
    return 0;
}
