// "Excel.Application" served by an engine of our own that writes .xlsx workbooks.

#include "builtinengines.h"
#include "outputfolder.h"

#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <clocale>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

#include <locale.h>
#include <xlsxwriter.h>

AutomationRef CreateWordBasic(BuiltInAutomation::Opener opener); // rtfengine.cpp

namespace {

// The library writes its numbers with the C library's printf, which follows the program's
// locale: under a German one a share of 0.8 goes into the file as "0,8", which no spreadsheet
// reads as a number. While one of these lives, the thread that made it writes numbers as the
// "C" locale does; other threads, and everything but numbers, keep the program's locale.
class CNumbersOnThisThread
{
public:
    CNumbersOnThisThread()
    {
        const locale_t current = duplocale(LC_GLOBAL_LOCALE);
        m_numbers = current ? newlocale(LC_NUMERIC_MASK, "C", current) : locale_t(nullptr);
        if (!m_numbers) {
            if (current) {
                freelocale(current);
            }
            throw AutomationError("the workbook's numbers cannot be written");
        }
        m_previous = uselocale(m_numbers);
    }
    ~CNumbersOnThisThread()
    {
        uselocale(m_previous);
        freelocale(m_numbers);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread &) = delete;
    CNumbersOnThisThread &operator=(const CNumbersOnThisThread &) = delete;

private:
    locale_t m_numbers = nullptr;
    locale_t m_previous = nullptr;
};

// What the calls build up; written when the application is made visible.
struct Workbook
{
    bool added = false;
    WorkbookContents base;
    QString title;
    QString subject;
    QString author;
    QString sheetName = QStringLiteral("Tabelle1");
    // Values put into cells and ranges, in the order they were put: a later one wins.
    struct Put
    {
        int row; // from 1
        int column;
        QString text; // a single cell
        CellBlock block; // or a block, when the text is null
    };
    QList<Put> puts;
    QSet<int> boldRows;
    QRect borders; // columns x, rows y, from 1
    QRect fitted;
    // Sheets added after the protocol's, written after it; the protocol's sheet is written as
    // before whatever they hold.
    struct Series
    {
        QString name;
        QString values; // "=Sheet!$B$2:$B$9"
        QString categories;
        int chartType = 0; // 0: the chart's own
        int color = -1; // 0x00BBGGRR as the spreadsheet takes it; -1: the chart's choice
    };
    struct Axis
    {
        QString title;
        QString numberFormat;
        double majorUnit = 0; // 0: the chart's choice
    };
    struct Chart
    {
        double left = 0; // points
        double top = 0;
        double width = 360;
        double height = 216;
        int chartType = kXlColumnClustered;
        QString title;
        bool legendBelow = false;
        Axis axes[2]; // category, value
        std::vector<Series> series;
    };
    struct ExtraSheet
    {
        QString name;
        // A later put wins. Numbers stay numbers; an empty variant leaves the cell empty.
        std::map<std::pair<int, int>, QVariant> cells; // (row, column) from 1
        std::vector<std::pair<QRect, QString>> numberFormats; // a later one wins
        QSet<int> boldRows;
        QRect fitted;
        std::vector<Chart> charts;
        bool landscape = false;
        int fitPagesWide = 0; // 0: printed at its size
        int fitPagesTall = 0; // 0: as many as it takes
    };
    std::vector<ExtraSheet> extraSheets;
    static constexpr int kXlColumnClustered = 51;
    static constexpr int kXlLine = 4;
    static constexpr int kXlBarClustered = 57;
};

// A range's value as the puts it makes: cells outside the range, and cells the value does not
// have, are left alone.
void appendPuts(QList<Workbook::Put> *puts, const QVariant &value, const QRect &area)
{
    const bool isBlock = value.canConvert<CellBlock>();
    const CellBlock given = isBlock ? value.value<CellBlock>() : CellBlock();
    if (isBlock && given.columns() <= area.width() && given.rows() <= area.height()) {
        puts->append({ area.y(), area.x(), QString(), given });
        return;
    }
    const QVariantList rows = isBlock ? QVariantList() : value.toList();
    const qsizetype height = qMin<qsizetype>(area.height(), isBlock ? given.rows() : rows.size());
    for (qsizetype r = 0; r < height; ++r) {
        const QStringList cells = isBlock ? QStringList() : rows[r].toStringList();
        CellBlock row(area.width());
        for (int c = 0; c < area.width() && (isBlock ? given.has(r, c) : c < cells.size()); ++c) {
            row.append(isBlock ? QString::fromUtf8(given.cell(r, c)) : cells[c]);
        }
        puts->append({ area.y() + int(r), area.x(), QString(), row });
    }
}

QVariant asVariant(AutomationRef ref)
{
    return QVariant::fromValue(std::move(ref));
}

// The objects below all share one workbook; each knows which part of it it stands for.
class Part final : public AutomationObject
{
public:
    enum Kind {
        Application,
        Workbooks,
        WorkbookObj,
        Sheet,
        Cells,
        Cell,
        Range,
        Row,
        Font,
        Borders,
        Columns,
        Worksheets,
        NumberFormat,
        ChartObjects,
        ChartObject,
        Chart,
        ChartTitle,
        Legend,
        SeriesCollection,
        Series,
        Axis,
        AxisTitle,
        TickLabels,
        PageSetup,
        Interior
    };

    // sheet 0 is the protocol's, 1 .. the added ones; index is the chart, series or axis.
    Part(Kind kind, std::shared_ptr<Workbook> book, QRect area = QRect(),
        class XlApp *app = nullptr, int sheet = 0, int index = -1, int sub = -1)
        : m_kind(kind)
        , m_book(std::move(book))
        , m_area(area)
        , m_app(app)
        , m_sheet(sheet)
        , m_index(index)
        , m_sub(sub)
    {
    }

    QVariant invoke(
        const QString &member, CallKind kind, const QList<AutomationArg> &args) override;
    QRect area() const { return m_area; }
    int sheet() const { return m_sheet; }

private:
    [[noreturn]] void refuse(const QString &member) const
    {
        throw AutomationError("Excel.Application refuses " + member.toStdString());
    }
    AutomationRef part(Kind kind, QRect area = QRect()) const
    {
        return std::make_shared<Part>(kind, m_book, area, m_app);
    }
    AutomationRef extraPart(Kind kind, QRect area = QRect(), int index = -1, int sub = -1) const
    {
        return std::make_shared<Part>(kind, m_book, area, m_app, m_sheet, index, sub);
    }
    QVariant invokeOnAddedSheet(
        const QString &member, CallKind kind, const QList<AutomationArg> &args);
    Workbook::ExtraSheet &extra() const { return m_book->extraSheets.at(size_t(m_sheet - 1)); }
    Workbook::Chart &chart() const { return extra().charts.at(size_t(m_index)); }

    Kind m_kind;
    std::shared_ptr<Workbook> m_book;
    QRect m_area;
    class XlApp *m_app;
    int m_sheet;
    int m_index;
    int m_sub;
};

class XlApp final : public AutomationObject
{
public:
    XlApp(BuiltInAutomation::Opener opener, QString folder)
        : m_book(std::make_shared<Workbook>())
        , m_opener(std::move(opener))
        , m_folder(std::move(folder))
    {
    }

    QVariant invoke(const QString &member, CallKind kind, const QList<AutomationArg> &args) override
    {
        if (member == QLatin1String("Application")) {
            return asVariant(std::make_shared<Part>(Part::Application, m_book, QRect(), this));
        }
        if (member == QLatin1String("DisplayAlerts") && kind == CallKind::PropertyPut) {
            return QVariant();
        }
        if (member == QLatin1String("WorkBooks")) {
            if (kind == CallKind::PropertyGet && !args.isEmpty()) {
                if (args[0].value.toInt() != 1 || !m_book->added) {
                    throw AutomationError("there is no such workbook");
                }
                return asVariant(std::make_shared<Part>(Part::WorkbookObj, m_book, QRect(), this));
            }
            return asVariant(std::make_shared<Part>(Part::Workbooks, m_book, QRect(), this));
        }
        if (member == QLatin1String("Visible") && kind == CallKind::PropertyPut) {
            if (args.value(0).value.toBool()) {
                show();
            }
            return QVariant();
        }
        if (member == QLatin1String("Quit")) {
            m_book = std::make_shared<Workbook>();
            return QVariant();
        }
        throw AutomationError("Excel.Application has no member " + member.toStdString());
    }

private:
    void show()
    {
        if (!m_book->added) {
            throw AutomationError("there is no workbook to show");
        }
        QFile file;
        QString error;
        const QString path = OutputFolder(m_folder).createFile(
            m_book->sheetName + QStringLiteral(".xlsx"), &file, &error);
        if (path.isEmpty()) {
            throw AutomationError("the workbook cannot be created: " + error.toStdString());
        }
        try {
            // The library opens the file by name: this name is the file just created, whatever
            // happens to the name in the folder meanwhile.
            write(QStringLiteral("/proc/self/fd/%1").arg(file.handle()));
        } catch (const AutomationError &) {
            file.remove();
            throw;
        }
        file.close();
        if (m_opener) {
            m_opener(path);
        }
    }

    void write(const QString &path)
    {
        const Workbook &b = *m_book;
        const QByteArray file = QFile::encodeName(path);
        const CNumbersOnThisThread numbers;
        // Each row goes to a temporary file as soon as the next one starts, so memory stays flat
        // however long the protocol; rows must therefore come in order, never revisited.
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *workbook = workbook_new_opt(file.constData(), &options);
        if (!workbook) {
            throw AutomationError("the workbook cannot be created");
        }
        const QByteArray title = b.title.toUtf8();
        const QByteArray subject = b.subject.toUtf8();
        const QByteArray author = b.author.toUtf8();
        lxw_doc_properties properties {};
        properties.title = const_cast<char *>(title.constData());
        properties.subject = const_cast<char *>(subject.constData());
        properties.author = const_cast<char *>(author.constData());
        workbook_set_properties(workbook, &properties);
        const QByteArray sheetName = b.sheetName.toUtf8();
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, sheetName.constData());
        lxw_format *formats[4];
        for (int i = 0; i < 4; ++i) {
            formats[i] = workbook_add_format(workbook);
            if (i & 1) {
                format_set_bold(formats[i]);
            }
            if (i & 2) {
                format_set_border(formats[i], LXW_BORDER_THIN);
            }
        }
        std::vector<lxw_format *> used;
        writeRows(b, sheet, formats, &used);
        // The library numbers a format when the row that first uses it is written out, and it
        // holds the last row back until the file is closed. The protocol's formats are numbered
        // now, in the order of their first use, so that an added sheet's formats come after
        // them and the protocol's sheet reads as it does without them.
        if (!b.extraSheets.empty()) {
            for (lxw_format *format : used) {
                lxw_format_get_xf_index(format);
            }
        }
        for (const Workbook::ExtraSheet &added : b.extraSheets) {
            writeAddedSheet(workbook, added);
        }
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            throw AutomationError("the workbook cannot be written");
        }
    }

    // The template's cells and the puts, merged row by row in order; a row's format is set
    // before its cells (a bold row without cells is still written).
    static void writeRows(const Workbook &b, lxw_worksheet *sheet, lxw_format *const formats[4],
        std::vector<lxw_format *> *used)
    {
        const auto use = [used](lxw_format *format) {
            if (std::find(used->cbegin(), used->cend(), format) == used->cend()) {
                used->push_back(format);
            }
            return format;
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
            const Workbook::Put &put = b.puts[i];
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
                worksheet_set_row(sheet, lxw_row_t(row - 1), LXW_DEF_ROW_HEIGHT, use(formats[1]));
            }
            for (size_t i = 0; i < entries.size(); ++i) {
                const Entry &e = entries[i];
                if (i + 1 < entries.size() && entries[i + 1].column == e.column) {
                    continue;
                }
                lxw_format *format = use(
                    formats[(isBold ? 1 : 0) | (b.borders.contains(e.column, int(row)) ? 2 : 0)]);
                const char *text = e.utf8;
                if (e.text) {
                    utf8 = e.text->toUtf8();
                    text = utf8.constData();
                }
                if (e.numeric) {
                    worksheet_write_number(sheet, lxw_row_t(row - 1), lxw_col_t(e.column - 1),
                        e.text->toDouble(), format);
                } else {
                    worksheet_write_string(
                        sheet, lxw_row_t(row - 1), lxw_col_t(e.column - 1), text, format);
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
        // The library cannot fit columns itself: a character of the default font is about one
        // unit wide, bold text a little more. Column widths are kept apart from the rows, so
        // setting them last is fine in this mode.
        for (size_t column = 1; column < widest.size(); ++column) {
            if (widest[column] >= 0) {
                worksheet_set_column(sheet, lxw_col_t(column - 1), lxw_col_t(column - 1),
                    qMax(4.0, widest[column] * 1.15 + 2.0), nullptr);
            }
        }
    }

    // An added sheet, written after the protocol's: its rows in order as the mode needs, formats
    // made as they are first needed, so the protocol's sheet keeps its style numbers.
    static void writeAddedSheet(lxw_workbook *workbook, const Workbook::ExtraSheet &added)
    {
        const QByteArray name = added.name.toUtf8();
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, name.constData());
        if (!sheet) {
            throw AutomationError("the sheet cannot be added");
        }
        std::map<std::pair<bool, QString>, lxw_format *> formats;
        // The library keeps the format strings' copies; the texts only need to live for the call.
        auto formatFor = [&](bool bold, const QString &numberFormat) -> lxw_format * {
            if (!bold && numberFormat.isEmpty()) {
                return nullptr;
            }
            lxw_format *&format = formats[{ bold, numberFormat }];
            if (!format) {
                format = workbook_add_format(workbook);
                if (bold) {
                    format_set_bold(format);
                }
                if (!numberFormat.isEmpty()) {
                    format_set_num_format(format, numberFormat.toUtf8().constData());
                }
            }
            return format;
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
                worksheet_set_row(
                    sheet, lxw_row_t(row - 1), LXW_DEF_ROW_HEIGHT, formatFor(true, {}));
            }
            for (; cell != added.cells.cend() && cell->first.first == row; ++cell) {
                const int column = cell->first.second;
                const QVariant &value = cell->second;
                const QString numberFormat = numberFormatAt(row, column);
                lxw_format *format = formatFor(bold, numberFormat);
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
                    worksheet_write_number(
                        sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), value.toDouble(), format);
                    // A formatted number is about as wide as its format.
                    length = int(numberFormat.isEmpty() ? QString::number(value.toDouble()).size()
                                                        : numberFormat.size());
                    break;
                default: {
                    const QString text = value.toString();
                    worksheet_write_string(sheet, lxw_row_t(row - 1), lxw_col_t(column - 1),
                        text.toUtf8().constData(), format);
                    length = int(text.size());
                }
                }
                if (added.fitted.contains(column, row)) {
                    widest[column] = qMax(widest[column], length);
                }
            }
        }
        for (const auto &[column, length] : widest) {
            worksheet_set_column(sheet, lxw_col_t(column - 1), lxw_col_t(column - 1),
                qMax(4.0, length * 1.15 + 2.0), nullptr);
        }
        if (added.landscape) {
            worksheet_set_landscape(sheet);
        }
        if (added.fitPagesWide > 0 || added.fitPagesTall > 0) {
            worksheet_fit_to_pages(
                sheet, uint16_t(added.fitPagesWide), uint16_t(added.fitPagesTall));
        }
        for (const Workbook::Chart &chart : added.charts) {
            insertChart(workbook, sheet, added, chart);
        }
    }

    static uint8_t libraryChartType(int xlType)
    {
        switch (xlType) {
        case Workbook::kXlLine:
            return LXW_CHART_LINE;
        case Workbook::kXlBarClustered:
            return LXW_CHART_BAR;
        default:
            return LXW_CHART_COLUMN;
        }
    }

    // The cells a series formula ("=Sheet!$B$2:$B$9") names on this sheet, in order.
    static QVariantList seriesCells(const Workbook::ExtraSheet &added, const QString &formula)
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

    static void insertChart(lxw_workbook *workbook, lxw_worksheet *sheet,
        const Workbook::ExtraSheet &added, const Workbook::Chart &wanted)
    {
        lxw_chart *chart = workbook_add_chart(workbook, libraryChartType(wanted.chartType));
        if (!chart) {
            throw AutomationError("the chart cannot be made");
        }
        std::vector<int16_t> hiddenFromLegend;
        for (size_t i = 0; i < wanted.series.size(); ++i) {
            const Workbook::Series &s = wanted.series[i];
            const QByteArray categories = s.categories.toUtf8();
            const QByteArray values = s.values.toUtf8();
            const QByteArray name = s.name.toUtf8();
            lxw_chart_series *series = chart_add_series(
                chart, categories.isEmpty() ? nullptr : categories.constData(), values.constData());
            if (!series) {
                throw AutomationError("the chart series cannot be made");
            }
            if (!name.isEmpty()) {
                chart_series_set_name(series, name.constData());
            }
            lxw_chart_fill fill {};
            if (s.color >= 0) {
                // The spreadsheet's colours are 0x00BBGGRR, the library's 0xRRGGBB.
                fill.color = lxw_color_t(
                    ((s.color & 0xFF) << 16) | (s.color & 0xFF00) | ((s.color >> 16) & 0xFF));
                chart_series_set_fill(series, &fill);
            }
            const bool ownType = s.chartType != 0 && s.chartType != wanted.chartType;
            if (!ownType) {
                continue;
            }
            // This version of the library cannot combine two chart types. A level line (a
            // target) among bars is drawn as its level: the series' bars hidden, a flat
            // trendline through them across the whole axis. Other lines stay bars.
            const QVariantList cells = seriesCells(added, s.values);
            const bool level = s.chartType == Workbook::kXlLine && !cells.isEmpty()
                && std::all_of(cells.cbegin(), cells.cend(), [&cells](const QVariant &v) {
                       return v.typeId() == QMetaType::Double && v == cells.first();
                   });
            if (!level) {
                continue;
            }
            lxw_chart_fill noFill {};
            noFill.none = LXW_TRUE;
            lxw_chart_line noLine {};
            noLine.none = LXW_TRUE;
            chart_series_set_fill(series, &noFill);
            chart_series_set_line(series, &noLine);
            chart_series_set_trendline(series, LXW_CHART_TRENDLINE_TYPE_LINEAR, 0);
            chart_series_set_trendline_forecast(series, 0.5, 0.5);
            if (!name.isEmpty()) {
                chart_series_set_trendline_name(series, name.constData());
            }
            lxw_chart_line line {};
            line.color = 0xDC2828;
            line.width = 2;
            line.dash_type = LXW_CHART_LINE_DASH_DASH;
            chart_series_set_trendline_line(series, &line);
            hiddenFromLegend.push_back(int16_t(i));
        }
        if (!wanted.title.isEmpty()) {
            chart_title_set_name(chart, wanted.title.toUtf8().constData());
        }
        lxw_chart_axis *axes[2] = { chart->x_axis, chart->y_axis };
        for (int i = 0; i < 2; ++i) {
            if (!wanted.axes[i].title.isEmpty()) {
                chart_axis_set_name(axes[i], wanted.axes[i].title.toUtf8().constData());
            }
            if (!wanted.axes[i].numberFormat.isEmpty()) {
                chart_axis_set_num_format(axes[i], wanted.axes[i].numberFormat.toUtf8().constData());
            }
            if (wanted.axes[i].majorUnit > 0) {
                chart_axis_set_major_unit(axes[i], wanted.axes[i].majorUnit);
            }
        }
        if (wanted.legendBelow) {
            chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
        }
        if (!hiddenFromLegend.empty()) {
            hiddenFromLegend.push_back(-1);
            chart_legend_delete_series(chart, hiddenFromLegend.data());
        }
        // Points as the spreadsheet places charts, pixels (96 per inch) as the library does,
        // from the sheet's corner; the library finds the cell the offsets reach.
        lxw_chart_options options {};
        options.x_offset = int32_t(wanted.left * 4 / 3);
        options.y_offset = int32_t(wanted.top * 4 / 3);
        options.x_scale = wanted.width * 4 / 3 / 480.0;
        options.y_scale = wanted.height * 4 / 3 / 288.0;
        if (worksheet_insert_chart_opt(sheet, 0, 0, chart, &options) != LXW_NO_ERROR) {
            throw AutomationError("the chart cannot be placed");
        }
    }

    // As QString::size() counts: UTF-16 units.
    static int utf16Length(const char *utf8)
    {
        int length = 0;
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8); *p; ++p) {
            if ((*p & 0xC0) != 0x80) {
                length += *p >= 0xF0 ? 2 : 1;
            }
        }
        return length;
    }

    friend class Part;
    std::shared_ptr<Workbook> m_book;
    BuiltInAutomation::Opener m_opener;
    QString m_folder;
};

bool validSheetName(const QString &name)
{
    return !name.isEmpty() && name.size() <= 31
        && !name.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
}

QVariant Part::invoke(const QString &member, CallKind kind, const QList<AutomationArg> &args)
{
    if (m_sheet > 0) {
        return invokeOnAddedSheet(member, kind, args);
    }
    auto intArg = [&args](int i) { return args.value(i).value.toInt(); };
    switch (m_kind) {
    case Application:
        if (member == QLatin1String("EnableEvents") && kind == CallKind::PropertyPut) {
            return QVariant();
        }
        break;
    case Workbooks:
        if (member == QLatin1String("Add")) {
            Workbook fresh;
            if (!args.isEmpty()) {
                if (!ReadWorkbook(args[0].value.toString(), &fresh.base)) {
                    throw AutomationError("the template cannot be read");
                }
                fresh.title = fresh.base.title;
                fresh.subject = fresh.base.subject;
                fresh.author = fresh.base.author;
            }
            fresh.added = true;
            *m_book = fresh;
            return asVariant(part(WorkbookObj));
        }
        break;
    case WorkbookObj:
        if (kind == CallKind::PropertyPut) {
            const QString value = args.value(0).value.toString();
            if (member == QLatin1String("Title")) {
                m_book->title = value;
                return QVariant();
            }
            if (member == QLatin1String("Subject")) {
                m_book->subject = value;
                return QVariant();
            }
            if (member == QLatin1String("Author")) {
                m_book->author = value;
                return QVariant();
            }
        }
        if (member == QLatin1String("Sheets") && intArg(0) == 1) {
            return asVariant(part(Sheet));
        }
        if (member == QLatin1String("Worksheets") && args.isEmpty()) {
            return asVariant(part(Worksheets));
        }
        break;
    case Worksheets:
        // Sheets are only added at the end: after the protocol's or the last one added.
        if (member == QLatin1String("Add") && args.size() == 1
            && args[0].name == QLatin1String("After")) {
            const auto after
                = std::dynamic_pointer_cast<Part>(args[0].value.value<AutomationRef>());
            if (!after || after->sheet() != int(m_book->extraSheets.size())) {
                throw AutomationError("a sheet is only added after the last one");
            }
            Workbook::ExtraSheet sheet;
            sheet.name = QStringLiteral("Tabelle%1").arg(m_book->extraSheets.size() + 2);
            m_book->extraSheets.push_back(std::move(sheet));
            return asVariant(std::make_shared<Part>(
                Sheet, m_book, QRect(), m_app, int(m_book->extraSheets.size())));
        }
        break;
    case Sheet:
        if (member == QLatin1String("Name") && kind == CallKind::PropertyPut) {
            const QString name = args.value(0).value.toString();
            if (!validSheetName(name)) {
                throw AutomationError("the sheet name is refused");
            }
            m_book->sheetName = name;
            return QVariant();
        }
        if (member == QLatin1String("Cells")) {
            if (args.size() == 2) {
                return asVariant(part(Cell, QRect(intArg(1), intArg(0), 1, 1)));
            }
            return asVariant(part(Cells));
        }
        if (member == QLatin1String("Range") && args.size() == 2) {
            const auto a = std::dynamic_pointer_cast<Part>(args[0].value.value<AutomationRef>());
            const auto b = std::dynamic_pointer_cast<Part>(args[1].value.value<AutomationRef>());
            if (!a || !b) {
                throw AutomationError("a range needs two cells");
            }
            return asVariant(part(Range, a->area().united(b->area())));
        }
        if (member == QLatin1String("Rows")) {
            return asVariant(part(Row, QRect(1, intArg(0), 16384, 1)));
        }
        break;
    case Cells:
        if (member == QLatin1String("Item") && args.size() == 2) {
            return asVariant(part(Cell, QRect(intArg(1), intArg(0), 1, 1)));
        }
        break;
    case Cell:
    case Range:
        if (member == QLatin1String("Value") && kind == CallKind::PropertyPut) {
            const QVariant value = args.value(0).value;
            if (m_kind == Cell) {
                QString text = value.toString();
                if (text.isNull()) {
                    text = QLatin1String("");
                }
                m_book->puts.append({ m_area.y(), m_area.x(), std::move(text), CellBlock() });
                return QVariant();
            }
            appendPuts(&m_book->puts, value, m_area);
            return QVariant();
        }
        if (member == QLatin1String("Borders")) {
            return asVariant(part(Borders, m_area));
        }
        if (member == QLatin1String("Columns")) {
            return asVariant(part(Columns, m_area));
        }
        break;
    case Row:
        if (member == QLatin1String("Font")) {
            return asVariant(part(Font, m_area));
        }
        break;
    case Font:
        if (member == QLatin1String("Bold") && kind == CallKind::PropertyPut) {
            if (args.value(0).value.toBool()) {
                m_book->boldRows.insert(m_area.y());
            }
            return QVariant();
        }
        break;
    case Borders:
        if (member == QLatin1String("LineStyle") && kind == CallKind::PropertyPut) {
            m_book->borders = intArg(0) == 1 ? m_area : QRect();
            return QVariant();
        }
        break;
    case Columns:
        if (member == QLatin1String("Autofit")) {
            m_book->fitted = m_area;
            return QVariant();
        }
        break;
    }
    refuse(member);
}

// The added sheets take values of any kind (numbers stay numbers), number formats and charts;
// the protocol's sheet keeps the few members above, so its cells are written as they always were.
QVariant Part::invokeOnAddedSheet(
    const QString &member, CallKind kind, const QList<AutomationArg> &args)
{
    auto intArg = [&args](int i) { return args.value(i).value.toInt(); };
    const bool put = kind == CallKind::PropertyPut;
    const QVariant value = args.value(0).value;
    switch (m_kind) {
    case Sheet:
        if (member == QLatin1String("Name") && put) {
            const QString name = value.toString();
            bool taken = name.compare(m_book->sheetName, Qt::CaseInsensitive) == 0;
            for (size_t i = 0; i < m_book->extraSheets.size(); ++i) {
                taken = taken
                    || (int(i) + 1 != m_sheet
                        && name.compare(m_book->extraSheets[i].name, Qt::CaseInsensitive) == 0);
            }
            if (!validSheetName(name) || taken) {
                throw AutomationError("the sheet name is refused");
            }
            extra().name = name;
            return QVariant();
        }
        if (member == QLatin1String("Cells") && args.size() == 2) {
            return asVariant(extraPart(Cell, QRect(intArg(1), intArg(0), 1, 1)));
        }
        if (member == QLatin1String("Range") && args.size() == 2) {
            const auto a = std::dynamic_pointer_cast<Part>(args[0].value.value<AutomationRef>());
            const auto b = std::dynamic_pointer_cast<Part>(args[1].value.value<AutomationRef>());
            if (!a || !b || a->sheet() != m_sheet || b->sheet() != m_sheet) {
                throw AutomationError("a range needs two cells of its sheet");
            }
            return asVariant(extraPart(Range, a->area().united(b->area())));
        }
        if (member == QLatin1String("Rows")) {
            return asVariant(extraPart(Row, QRect(1, intArg(0), 16384, 1)));
        }
        if (member == QLatin1String("ChartObjects") && args.isEmpty()) {
            return asVariant(extraPart(ChartObjects));
        }
        if (member == QLatin1String("PageSetup")) {
            return asVariant(extraPart(PageSetup));
        }
        break;
    case PageSetup:
        if (put) {
            constexpr int kXlLandscape = 2;
            if (member == QLatin1String("Orientation")) {
                extra().landscape = value.toInt() == kXlLandscape;
                return QVariant();
            }
            if (member == QLatin1String("Zoom")) {
                return QVariant(); // false: the page counts below decide
            }
            // False (0) leaves the direction free.
            if (member == QLatin1String("FitToPagesWide")) {
                extra().fitPagesWide = qBound(0, value.toInt(), 32767);
                return QVariant();
            }
            if (member == QLatin1String("FitToPagesTall")) {
                extra().fitPagesTall = qBound(0, value.toInt(), 32767);
                return QVariant();
            }
        }
        break;
    case Cell:
    case Range:
        if (member == QLatin1String("Value") && put) {
            // A two-dimensional array fills the range row by row; a single value every cell.
            const bool array = value.typeId() == QMetaType::QVariantList;
            const QVariantList rows = array ? value.toList() : QVariantList();
            if (!array && qint64(m_area.width()) * m_area.height() > (1 << 20)) {
                throw AutomationError("the range is too large");
            }
            for (int r = 0; r < m_area.height() && (!array || r < rows.size()); ++r) {
                const QVariantList cells = array ? rows[r].toList() : QVariantList();
                for (int c = 0; c < m_area.width() && (!array || c < cells.size()); ++c) {
                    extra().cells[{ m_area.y() + r, m_area.x() + c }] = array ? cells[c] : value;
                }
            }
            return QVariant();
        }
        if (member == QLatin1String("NumberFormat") && put) {
            extra().numberFormats.emplace_back(m_area, value.toString());
            return QVariant();
        }
        if (member == QLatin1String("Columns")) {
            return asVariant(extraPart(Columns, m_area));
        }
        break;
    case Row:
        if (member == QLatin1String("Font")) {
            return asVariant(extraPart(Font, m_area));
        }
        break;
    case Font:
        if (member == QLatin1String("Bold") && put) {
            if (value.toBool()) {
                extra().boldRows.insert(m_area.y());
            } else {
                extra().boldRows.remove(m_area.y());
            }
            return QVariant();
        }
        break;
    case Columns:
        if (member == QLatin1String("Autofit")) {
            extra().fitted = m_area;
            return QVariant();
        }
        break;
    case ChartObjects:
        if (member == QLatin1String("Add") && args.size() == 4) {
            Workbook::Chart chart;
            chart.left = args[0].value.toDouble();
            chart.top = args[1].value.toDouble();
            chart.width = args[2].value.toDouble();
            chart.height = args[3].value.toDouble();
            if (chart.left < 0 || chart.top < 0 || chart.width <= 0 || chart.height <= 0) {
                throw AutomationError("the chart has no room");
            }
            extra().charts.push_back(std::move(chart));
            return asVariant(extraPart(ChartObject, QRect(), int(extra().charts.size()) - 1));
        }
        break;
    case ChartObject:
        if (member == QLatin1String("Chart")) {
            return asVariant(extraPart(Chart, QRect(), m_index));
        }
        break;
    case Chart:
        if (member == QLatin1String("ChartType") && put) {
            const int type = value.toInt();
            if (type != Workbook::kXlColumnClustered && type != Workbook::kXlBarClustered
                && type != Workbook::kXlLine) {
                throw AutomationError("this chart type is not served");
            }
            chart().chartType = type;
            return QVariant();
        }
        if (member == QLatin1String("HasTitle") && put) {
            return QVariant();
        }
        if (member == QLatin1String("ChartTitle")) {
            return asVariant(extraPart(ChartTitle, QRect(), m_index));
        }
        if (member == QLatin1String("Legend")) {
            return asVariant(extraPart(Legend, QRect(), m_index));
        }
        if (member == QLatin1String("SeriesCollection") && args.isEmpty()) {
            return asVariant(extraPart(SeriesCollection, QRect(), m_index));
        }
        if (member == QLatin1String("Axes") && (intArg(0) == 1 || intArg(0) == 2)) {
            return asVariant(extraPart(Axis, QRect(), m_index, intArg(0) - 1));
        }
        break;
    case ChartTitle:
        if (member == QLatin1String("Text") && put) {
            chart().title = value.toString();
            return QVariant();
        }
        break;
    case Legend:
        if (member == QLatin1String("Position") && put) {
            constexpr int kXlLegendPositionBottom = -4107;
            chart().legendBelow = value.toInt() == kXlLegendPositionBottom;
            return QVariant();
        }
        break;
    case SeriesCollection:
        if (member == QLatin1String("NewSeries")) {
            chart().series.emplace_back();
            return asVariant(extraPart(Series, QRect(), m_index, int(chart().series.size()) - 1));
        }
        break;
    case Series:
        if (put) {
            Workbook::Series &series = chart().series.at(size_t(m_sub));
            if (member == QLatin1String("Name")) {
                series.name = value.toString();
                return QVariant();
            }
            // Ranges as formulas: "=Statistik!$B$2:$B$9".
            if (member == QLatin1String("Values")) {
                series.values = value.toString();
                return QVariant();
            }
            if (member == QLatin1String("XValues")) {
                series.categories = value.toString();
                return QVariant();
            }
            if (member == QLatin1String("ChartType")) {
                series.chartType = value.toInt();
                return QVariant();
            }
        }
        if (member == QLatin1String("Interior")) {
            return asVariant(extraPart(Interior, QRect(), m_index, m_sub));
        }
        break;
    case Interior:
        if (member == QLatin1String("Color") && put) {
            chart().series.at(size_t(m_sub)).color = int(value.toLongLong() & 0xFFFFFF);
            return QVariant();
        }
        break;
    case Axis:
        if (member == QLatin1String("HasTitle") && put) {
            return QVariant();
        }
        if (member == QLatin1String("AxisTitle")) {
            return asVariant(extraPart(AxisTitle, QRect(), m_index, m_sub));
        }
        if (member == QLatin1String("TickLabels")) {
            return asVariant(extraPart(TickLabels, QRect(), m_index, m_sub));
        }
        if (member == QLatin1String("MajorUnit") && put && value.toDouble() > 0) {
            chart().axes[m_sub].majorUnit = value.toDouble();
            return QVariant();
        }
        break;
    case AxisTitle:
        if (member == QLatin1String("Text") && put) {
            chart().axes[m_sub].title = value.toString();
            return QVariant();
        }
        break;
    case TickLabels:
        if (member == QLatin1String("NumberFormat") && put) {
            chart().axes[m_sub].numberFormat = value.toString();
            return QVariant();
        }
        break;
    default:
        break;
    }
    refuse(member);
}

} // namespace

BuiltInAutomation::BuiltInAutomation(Opener opener, QString workbookFolder)
    : m_opener(std::move(opener))
    , m_workbookFolder(
          workbookFolder.isEmpty() ? OutputFolder::defaultPath() : std::move(workbookFolder))
{
}

bool BuiltInAutomation::isAvailable(const QString &progId) const
{
    return progId == QLatin1String("Word.Basic") || progId == QLatin1String("Excel.Application");
}

AutomationRef BuiltInAutomation::create(const QString &progId)
{
    if (progId == QLatin1String("Word.Basic")) {
        return CreateWordBasic(m_opener);
    }
    if (progId == QLatin1String("Excel.Application")) {
        return std::make_shared<XlApp>(m_opener, m_workbookFolder);
    }
    throw AutomationError("no engine serves " + progId.toStdString());
}
