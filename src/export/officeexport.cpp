/*
 * Exports the protocol table to a word processor or a spreadsheet, both driven by method names
 * through the AutomationServer passed in. Word receives the table as one tab-separated text and
 * converts it; Excel receives one block of cells assigned to a range. The calls depend on what
 * earlier ones left selected, opened or created, so their order matters. An AutomationError from a
 * call on either application is caught here, and ExportDocumentToFolder therefore judges success
 * by the file left behind.
 */
#include "officeexport.h"

#include "statisticssheet.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Quotes a cell that holds a quote mark, a space or a control character from 1 up, and doubles the
// quote marks inside. 12:30 stays as it is, Auto 5 becomes "Auto 5", and a"b becomes "a""b". An
// empty cell adds nothing.
void appendQuotedCell(QString &text, const QString &cell)
{
    bool quote = false;
    for (QChar c : cell) {
        if ((c.unicode() >= 1 && c.unicode() <= 32) || c == QLatin1Char('"')) {
            quote = true;
            break;
        }
    }
    if (!quote) {
        text += cell;
        return;
    }
    QString inner = cell;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    text += QLatin1Char('"') + inner + QLatin1Char('"');
}

using A = AutomationArg;

} // namespace

// Row 0 is the header. Every row, the last included, ends with a line break, which leaves the
// insertion point on the line below the table; ExportToWord counts its lines upwards from there.
QString WordReportText(const ProtocolTable &table, const QString &dateStamp)
{
    QString text = dateStamp + QStringLiteral("\r\n\r\n");
    // An estimate that spares regrowth, not a limit on a row's length.
    text.reserve(text.size() + qsizetype(table.rowCountWithHeader()) * 64);
    for (int r = 0; r < table.rowCountWithHeader(); ++r) {
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            if (c > 0) {
                text += QLatin1Char('\t');
            }
            appendQuotedCell(text, table.cell(c, r));
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

void ExportToWord(AutomationServer &server, WordExportMode mode, const QString &fileName,
    const ProtocolTable &table, const QString &templatePath, const QString &dateStamp)
{
    try {
        // Created inside the try, so a word processor that cannot be started is passed over
        // silently too.
        AutomationRef word = server.create(QStringLiteral("Word.Basic"));
        word->call(mode == WordExportMode::ShowDocument ? QStringLiteral("AppMaximize")
                                                        : QStringLiteral("AppMinimize"),
            CallKind::Method);
        word->call(QStringLiteral("FileOpen"), CallKind::Method, { A::ref(templatePath) });
        word->call(QStringLiteral("Insert"), CallKind::Method,
            { A::ref(WordReportText(table, dateStamp)) });
        // Selects upwards from the end of the inserted text, one line per row: with a header and
        // 10 cars, 11 lines. The date stamp and the blank line above stay outside the selection
        // and so outside the table.
        word->call(
            QStringLiteral("LineUp"), CallKind::Method, { A::ref(table.rowCountWithHeader()), A::val(1) });
        // Works on the selection just made. The 7 must agree with the number of columns
        // WordReportText writes.
        word->call(QStringLiteral("TextToTable"), CallKind::Method,
            { A::named(QStringLiteral("ConvertFrom"), 1),
                A::named(QStringLiteral("NumColumns"), 7) });
        word->call(QStringLiteral("FileSaveAs"), CallKind::Method, { A::ref(fileName) });
        if (mode == WordExportMode::SaveAndClose) {
            word->call(QStringLiteral("AppClose"), CallKind::Method);
        }
    } catch (const AutomationError &) {
        // The word processor's affair; the protocol is unchanged and nothing is said.
    }
}

// Returns the path of the saved document, or an empty string. Only createFile is given error, so a
// failed export shows in the empty result alone.
QString ExportDocumentToFolder(AutomationServer &server, const OutputFolder &folder,
    const ProtocolTable &table, const QString &templatePath, const QString &dateStamp,
    QString *error)
{
    const QString path = folder.createFile(dateStamp + QStringLiteral(".doc"), nullptr, error);
    if (path.isEmpty()) {
        return QString();
    }
    // The word processor replaces the empty file it is given; a refused export leaves it empty.
    ExportToWord(server, WordExportMode::ShowDocument, path, table, templatePath, dateStamp);
    // ExportToWord reports no failure, so the size is the only sign of one. A missing file also
    // has size 0.
    if (QFileInfo(path).size() == 0) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

void ExportToExcel(
    AutomationServer &server, const ProtocolTable &table, const ExcelExportInputs &in)
{
    // Outside the try: a failure to start the spreadsheet reaches the caller, while later
    // automation errors end in Quit.
    AutomationRef xl = server.create(QStringLiteral("Excel.Application"));
    try {
        // Switched off before a workbook is added, so that event handlers in a template do not run
        // and no alert waits for an answer while the application is still hidden.
        xl->object(QStringLiteral("Application"), CallKind::MethodOrGet)
            ->call(QStringLiteral("EnableEvents"), CallKind::PropertyPut, { A::val(false) });
        xl->call(QStringLiteral("DisplayAlerts"), CallKind::PropertyPut, { A::val(false) });
        // Title, subject and author are set only for a blank workbook; one made from the template
        // keeps the template's own.
        if (QFileInfo::exists(in.templatePath)) {
            xl->object(QStringLiteral("WorkBooks"), CallKind::MethodOrGet)
                ->object(QStringLiteral("Add"), CallKind::Method, { A::ref(in.templatePath) });
        } else {
            AutomationRef workbook = xl->object(QStringLiteral("WorkBooks"), CallKind::MethodOrGet)
                                         ->object(QStringLiteral("Add"), CallKind::MethodOrGet);
            workbook->call(
                QStringLiteral("Title"), CallKind::PropertyPut, { A::val(in.dateStamp) });
            workbook->call(
                QStringLiteral("Subject"), CallKind::PropertyPut, { A::val(in.windowCaption) });
            workbook->call(
                QStringLiteral("Author"), CallKind::PropertyPut, { A::val(in.companyLine) });
        }
        // Fetched by position, so both branches above continue the same way.
        AutomationRef workbook
            = xl->object(QStringLiteral("WorkBooks"), CallKind::PropertyGet, { A::val(1) });
        AutomationRef sheet
            = workbook->object(QStringLiteral("Sheets"), CallKind::PropertyGet, { A::val(1) });
        sheet->call(QStringLiteral("Name"), CallKind::PropertyPut, { A::val(in.dateStamp) });
        sheet->object(QStringLiteral("Cells"), CallKind::MethodOrGet)
            ->object(QStringLiteral("Item"), CallKind::PropertyGet, { A::val(1), A::val(7) })
            ->call(QStringLiteral("Value"), CallKind::PropertyPut, { A::val(in.dateStamp) });

        // Filled row by row to match the shape of the range below. A single assignment replaces
        // one automation call per cell.
        CellBlock block(ProtocolTable::ColumnCount);
        block.reserve(qsizetype(table.rowCountWithHeader()) * ProtocolTable::ColumnCount,
            qsizetype(table.rowCountWithHeader()) * 64);
        for (int r = 0; r < table.rowCountWithHeader(); ++r) {
            for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
                block.append(table.cell(c, r));
            }
        }
        const QVariant first
            = sheet->call(QStringLiteral("Cells"), CallKind::PropertyGet, { A::val(3), A::val(1) });
        // The table starts in row 3, hence the 2: a header and 10 cars are 11 rows and end in row
        // 13.
        const QVariant last = sheet->call(QStringLiteral("Cells"), CallKind::PropertyGet,
            { A::ref(table.rowCountWithHeader() + 2), A::ref(int(ProtocolTable::ColumnCount)) });
        AutomationRef range = sheet->object(
            QStringLiteral("Range"), CallKind::PropertyGet, { A::ref(first), A::ref(last) });
        range->call(QStringLiteral("Value"), CallKind::PropertyPut,
            { A::ref(QVariant::fromValue(std::move(block))) });
        // Row 1 holds the date stamp, row 3 the table's header.
        for (int row : { 1, 3 }) {
            sheet->object(QStringLiteral("Rows"), CallKind::PropertyGet, { A::val(row) })
                ->object(QStringLiteral("Font"), CallKind::MethodOrGet)
                ->call(QStringLiteral("Bold"), CallKind::PropertyPut, { A::val(true) });
        }
        range->object(QStringLiteral("Borders"), CallKind::MethodOrGet)
            ->call(QStringLiteral("LineStyle"), CallKind::PropertyPut, { A::val(1) });
        // Must follow the values, because the widths are fitted to what the cells contain.
        range->object(QStringLiteral("Columns"), CallKind::MethodOrGet)
            ->call(QStringLiteral("Autofit"), CallKind::Method);
        // A try of its own keeps a failure in the figures away from the outer handler, which would
        // quit and lose the finished protocol.
        if (in.statistics) {
            try {
                StatisticsSheet::Add(
                    *workbook, sheet, *in.statistics, in.days, in.conspicuousShare);
            } catch (const AutomationError &) {
                // The protocol is what was asked for; it is shown without the figures.
            }
        }
        // Shown last, so the user never sees a half-filled sheet.
        xl->call(QStringLiteral("Visible"), CallKind::PropertyPut, { A::val(true) });
    } catch (const AutomationError &) {
        // The instance may still be hidden, and nobody could close it by hand. If Quit fails as
        // well, nothing is left to try.
        try {
            xl->call(QStringLiteral("Quit"), CallKind::Method);
        } catch (const AutomationError &) {
        }
    }
}
