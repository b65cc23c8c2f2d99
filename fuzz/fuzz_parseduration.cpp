#include "core/timebase.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    ParseDuration(text);
    // Whatever a duration text says, writing it and reading it back gives its whole seconds.
    const int ms = text.size() >= 2 ? (text.at(0).unicode() << 16 | text.at(1).unicode()) : 0;
    if (ParseDuration(FormatDuration(ms)) != ms / 1000) {
        __builtin_trap();
    }
    return 0;
}
