#include "protocol/protocolfile.h"

#include <cstdint>

// Any bytes: the reader must neither crash nor keep more than it turns into rows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ProtocolReader reader;
    // Two pieces, so that a line split across reads is exercised too.
    const size_t half = size / 2;
    reader.feed(reinterpret_cast<const char *>(data), qsizetype(half));
    reader.feed(reinterpret_cast<const char *>(data) + half, qsizetype(size - half));
    reader.finish();
    const auto rows = reader.takeRows();
    for (const auto &row : rows) {
        if (ProtocolTable::isBlank(row[ProtocolTable::ColTotal])) {
            __builtin_trap();
        }
    }
    return 0;
}
