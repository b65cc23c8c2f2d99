#include "export/builtinengines.h"

#include <QByteArray>

#include <cstdint>

namespace {

void requireCellsInTheSheet(const WorkbookContents &contents)
{
    for (const auto &[row, column, text, numeric] : contents.cells) {
        if (row < 1 || row > 1048576 || column < 1 || column > 16384) {
            __builtin_trap();
        }
    }
}

} // namespace

// Any bytes, as a whole template workbook and as each XML part of one: the reader must neither
// crash nor keep a cell outside the sheet.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    WorkbookContents archive;
    ReadWorkbookData(bytes, &archive);
    requireCellsInTheSheet(archive);

    WorkbookContents parts;
    ReadWorkbookParts(bytes, bytes, bytes, &parts);
    requireCellsInTheSheet(parts);

    int row = 0;
    int column = 0;
    if (ParseCellReference(QString::fromLatin1(bytes.left(40)), &row, &column)
        && (row < 1 || row > 1048576 || column < 1 || column > 16384)) {
        __builtin_trap();
    }
    return 0;
}
