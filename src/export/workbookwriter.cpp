// The built-in spreadsheet engine's draft written as an .xlsx workbook.

#include "workbookdraft.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

// As QString::size() counts: UTF-16 units.
int utf16Length(const char *utf8)
{
    int length = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8); *p; ++p) {
        if ((*p & 0xC0) != 0x80) {
            length += *p >= 0xF0 ? 2 : 1;
        }
    }
    return length;
}

// The library cannot fit columns itself: a character of the default font is about one unit
// wide, bold text a little more.
double fittedWidth(int characters)
{
    return qMax(4.0, characters * 1.15 + 2.0);
}

// The protocol's sheet: the template's cells and the puts, merged row by row in order; a row's
// format is set before its cells (a bold row without cells is still written). `formats` are
// indexed by bold (1) and border (2); `used` receives their indexes in the order of first use.
void writeProtocolSheet(
    const WorkbookDraft &b, XlsxSheet &sheet, const XlsxFormat formats[4], std::vector<int> *used)
{
    const auto use = [used, formats](int index) {
        if (std::find(used->cbegin(), used->cend(), index) == used->cend()) {
            used->push_back(index);
        }
        return formats[index];
    };
    // A cell from the template (order below 0) or from a single put; the highest order wins.
    struct Loose
    {
        int row;
        int column;
        int order;
        const QString *text;
        bool numeric;
    };
    struct Block
    {
        int row;
        int column;
        int order;
        const CellBlock *cells;
        int rows;
    };
    std::vector<Loose> loose;
    std::vector<Block> blocks;
    loose.reserve(size_t(b.base.cells.size()));
    for (qsizetype i = 0; i < b.base.cells.size(); ++i) {
        const auto &[row, column, text, numeric] = b.base.cells[i];
        loose.push_back({ row, column, int(i - b.base.cells.size()), &text, numeric });
    }
    for (qsizetype i = 0; i < b.puts.size(); ++i) {
        const WorkbookDraft::Put &put = b.puts[i];
        if (!put.text.isNull()) {
            loose.push_back({ put.row, put.column, int(i), &put.text, false });
        } else if (put.block.rows() > 0) {
            blocks.push_back({ put.row, put.column, int(i), &put.block,
                int(qMin<qsizetype>(put.block.rows(), 1 << 21)) });
        }
    }
    std::sort(loose.begin(), loose.end(), [](const Loose &x, const Loose &y) {
        return std::tie(x.row, x.column, x.order) < std::tie(y.row, y.column, y.order);
    });
    std::vector<int> bold(b.boldRows.cbegin(), b.boldRows.cend());
    std::sort(bold.begin(), bold.end());

    size_t nextLoose = 0;
    size_t nextBold = 0;
    auto rowAfter = [&](qint64 current) {
        qint64 next = std::numeric_limits<qint64>::max();
        if (nextLoose < loose.size()) {
            next = qMin<qint64>(next, loose[nextLoose].row);
        }
        if (nextBold < bold.size()) {
            next = qMin<qint64>(next, bold[nextBold]);
        }
        for (const Block &block : blocks) {
            if (block.row > current) {
                next = qMin<qint64>(next, block.row);
            } else if (current + 1 < qint64(block.row) + block.rows) {
                next = qMin<qint64>(next, current + 1);
            }
        }
        return next;
    };

    // One entry per cell of the row; for the same column the last entry wins.
    struct Entry
    {
        int column;
        int order;
        const char *utf8; // a block's cell
        const QString *text; // or a loose one
        bool numeric;
    };
    std::vector<Entry> entries;
    std::vector<int> widest; // -1: no fitted cell in the column
    QByteArray utf8;
    for (qint64 row = rowAfter(std::numeric_limits<qint64>::min());
         row != std::numeric_limits<qint64>::max(); row = rowAfter(row)) {
        entries.clear();
        for (; nextLoose < loose.size() && loose[nextLoose].row == row; ++nextLoose) {
            const Loose &l = loose[nextLoose];
            entries.push_back({ l.column, l.order, nullptr, l.text, l.numeric });
        }
        for (const Block &block : blocks) {
            const qint64 r = row - block.row;
            if (r < 0 || r >= block.rows) {
                continue;
            }
            for (int c = 0; block.cells->has(r, c); ++c) {
                entries.push_back(
                    { block.column + c, block.order, block.cells->cell(r, c), nullptr, false });
            }
        }
        // Column and order together are unique.
        std::sort(entries.begin(), entries.end(), [](const Entry &x, const Entry &y) {
            return std::tie(x.column, x.order) < std::tie(y.column, y.order);
        });
        const bool isBold = nextBold < bold.size() && bold[nextBold] == row;
        if (isBold) {
            ++nextBold;
            sheet.setRowFormat(int(row - 1), use(1));
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            if (i + 1 < entries.size() && entries[i + 1].column == e.column) {
                continue;
            }
            const XlsxFormat format
                = use((isBold ? 1 : 0) | (b.borders.contains(e.column, int(row)) ? 2 : 0));
            const char *text = e.utf8;
            if (e.text) {
                utf8 = e.text->toUtf8();
                text = utf8.constData();
            }
            if (e.numeric) {
                sheet.writeNumber(int(row - 1), e.column - 1, e.text->toDouble(), format);
            } else {
                sheet.writeText(int(row - 1), e.column - 1, text, format);
            }
            if (b.fitted.contains(e.column, int(row))) {
                const int length = e.text ? int(e.text->size()) : utf16Length(text);
                if (size_t(e.column) >= widest.size()) {
                    widest.resize(size_t(e.column) + 1, -1);
                }
                widest[size_t(e.column)] = qMax(widest[size_t(e.column)], length);
            }
        }
    }
    // Column widths are kept apart from the rows, so setting them last is fine in this mode.
    for (size_t column = 1; column < widest.size(); ++column) {
        if (widest[column] >= 0) {
            sheet.setColumnWidth(int(column) - 1, int(column) - 1, fittedWidth(widest[column]));
        }
    }
}

// The cells a series formula ("=Sheet!$B$2:$B$9") names on this sheet, in order.
QVariantList seriesCells(const WorkbookDraft::AddedSheet &added, const QString &formula)
{
    const QString range = formula.section(QLatin1Char('!'), -1).remove(QLatin1Char('$'));
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
    if (!ParseCellReference(range.section(QLatin1Char(':'), 0, 0), &firstRow, &firstColumn)
        || !ParseCellReference(range.section(QLatin1Char(':'), -1), &lastRow, &lastColumn)) {
        return {};
    }
    QVariantList cells;
    for (int r = firstRow; r <= lastRow && cells.size() < 4096; ++r) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const auto it = added.cells.find({ r, c });
            cells << (it == added.cells.end() ? QVariant() : it->second);
        }
    }
    return cells;
}

XlsxWorkbook::Problem insertChart(XlsxWorkbook &workbook, XlsxSheet &sheet,
    const WorkbookDraft::AddedSheet &added, const WorkbookDraft::Chart &wanted)
{
    XlsxChart chart = workbook.addChart(wanted.type);
    if (!chart.isValid()) {
        return XlsxWorkbook::Problem::Chart;
    }
    std::vector<int> hiddenFromLegend;
    for (size_t i = 0; i < wanted.series.size(); ++i) {
        const WorkbookDraft::Series &s = wanted.series[i];
        XlsxSeries series = chart.addSeries(s.categories, s.values);
        if (!series.isValid()) {
            return XlsxWorkbook::Problem::Chart;
        }
        if (!s.name.isEmpty()) {
            series.setName(s.name);
        }
        if (s.rgb) {
            series.setFillColor(*s.rgb);
        }
        // This version of the library cannot combine two chart types. A level line (a target)
        // among bars is drawn as its level: the series' bars hidden, a flat trendline through
        // them across the whole axis. Other lines stay bars.
        if (s.type != XlsxChart::Type::Line || wanted.type == XlsxChart::Type::Line) {
            continue;
        }
        const QVariantList cells = seriesCells(added, s.values);
        const bool level = !cells.isEmpty()
            && std::all_of(cells.cbegin(), cells.cend(), [&cells](const QVariant &v) {
                   return v.typeId() == QMetaType::Double && v == cells.first();
               });
        if (!level) {
            continue;
        }
        series.hide();
        series.addLinearTrendline(0.5, 0.5, s.name, { 0xDC2828, 2, true });
        hiddenFromLegend.push_back(int(i));
    }
    if (!wanted.title.isEmpty()) {
        chart.setTitle(wanted.title);
    }
    for (const XlsxChart::Axis which : { XlsxChart::Axis::Category, XlsxChart::Axis::Value }) {
        const WorkbookDraft::Axis &axis = wanted.axes[int(which)];
        if (!axis.title.isEmpty()) {
            chart.setAxisTitle(which, axis.title);
        }
        if (!axis.numberFormat.isEmpty()) {
            chart.setAxisNumberFormat(which, axis.numberFormat);
        }
        if (axis.majorUnit > 0) {
            chart.setAxisMajorUnit(which, axis.majorUnit);
        }
    }
    if (wanted.legendBelow) {
        chart.setLegendBelow();
    }
    if (!hiddenFromLegend.empty()) {
        chart.hideFromLegend(hiddenFromLegend);
    }
    return sheet.insertChart(chart, wanted.place) ? XlsxWorkbook::Problem::None
                                                  : XlsxWorkbook::Problem::Chart;
}

// An added sheet, written after the protocol's: its rows in order as the mode needs, formats
// made as they are first needed, so the protocol's sheet keeps its style numbers.
XlsxWorkbook::Problem writeAddedSheet(
    XlsxWorkbook &workbook, const WorkbookDraft::AddedSheet &added)
{
    XlsxSheet sheet = workbook.addSheet(added.name);
    if (!sheet.isValid()) {
        return XlsxWorkbook::Problem::Sheet;
    }
    std::map<std::pair<bool, QString>, XlsxFormat> formats;
    auto formatFor = [&](bool bold, const QString &numberFormat) {
        if (!bold && numberFormat.isEmpty()) {
            return XlsxFormat();
        }
        const auto found = formats.find({ bold, numberFormat });
        if (found != formats.end()) {
            return found->second;
        }
        const XlsxFormat made = workbook.addFormat({ bold, false, numberFormat });
        formats.emplace(std::make_pair(bold, numberFormat), made);
        return made;
    };
    auto numberFormatAt = [&added](int row, int column) {
        QString format;
        for (const auto &[area, text] : added.numberFormats) {
            if (area.contains(column, row)) {
                format = text;
            }
        }
        return format;
    };
    std::vector<int> rows(added.boldRows.cbegin(), added.boldRows.cend());
    for (const auto &[place, value] : added.cells) {
        rows.push_back(place.first);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::map<int, int> widest; // column: characters
    auto cell = added.cells.cbegin();
    for (int row : rows) {
        const bool bold = added.boldRows.contains(row);
        if (bold) {
            sheet.setRowFormat(row - 1, formatFor(true, {}));
        }
        for (; cell != added.cells.cend() && cell->first.first == row; ++cell) {
            const int column = cell->first.second;
            const QVariant &value = cell->second;
            const QString numberFormat = numberFormatAt(row, column);
            const XlsxFormat format = formatFor(bold, numberFormat);
            int length = 0;
            switch (value.typeId()) {
            case QMetaType::UnknownType:
                continue;
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                sheet.writeNumber(row - 1, column - 1, value.toDouble(), format);
                // A formatted number is about as wide as its format.
                length = int(numberFormat.isEmpty() ? QString::number(value.toDouble()).size()
                                                    : numberFormat.size());
                break;
            default: {
                const QString text = value.toString();
                sheet.writeText(row - 1, column - 1, text, format);
                length = int(text.size());
            }
            }
            if (added.fitted.contains(column, row)) {
                widest[column] = qMax(widest[column], length);
            }
        }
    }
    for (const auto &[column, length] : widest) {
        sheet.setColumnWidth(column - 1, column - 1, fittedWidth(length));
    }
    if (added.landscape) {
        sheet.setLandscape();
    }
    if (added.fitPagesWide > 0 || added.fitPagesTall > 0) {
        sheet.fitToPages(added.fitPagesWide, added.fitPagesTall);
    }
    for (const WorkbookDraft::Chart &chart : added.charts) {
        const XlsxWorkbook::Problem problem = insertChart(workbook, sheet, added, chart);
        if (problem != XlsxWorkbook::Problem::None) {
            return problem;
        }
    }
    return XlsxWorkbook::Problem::None;
}

} // namespace

XlsxWorkbook::Problem WriteWorkbook(const WorkbookDraft &draft, const QString &path)
{
    XlsxWorkbook workbook(path, XlsxWorkbook::Rows::InOrder);
    if (!workbook.isOpen()) {
        return workbook.problem();
    }
    workbook.setProperties(draft.title, draft.subject, draft.author);
    XlsxSheet sheet = workbook.addSheet(draft.sheetName);
    if (!sheet.isValid()) {
        return XlsxWorkbook::Problem::Sheet;
    }
    XlsxFormat formats[4];
    for (int i = 0; i < 4; ++i) {
        formats[i] = workbook.addFormat({ (i & 1) != 0, (i & 2) != 0, QString() });
    }
    std::vector<int> used;
    writeProtocolSheet(draft, sheet, formats, &used);
    // The library holds the protocol's last row back until the file is closed. Its formats are
    // numbered now, in the order of their first use, so that an added sheet's formats come
    // after them and the protocol's sheet reads as it does without them.
    if (!draft.addedSheets.empty()) {
        for (int index : used) {
            workbook.numberNow(formats[index]);
        }
    }
    for (const WorkbookDraft::AddedSheet &added : draft.addedSheets) {
        const XlsxWorkbook::Problem problem = writeAddedSheet(workbook, added);
        if (problem != XlsxWorkbook::Problem::None) {
            return problem;
        }
    }
    return workbook.close();
}
