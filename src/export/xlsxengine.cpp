// "Excel.Application" served by an engine of our own that writes .xlsx workbooks.

#include "builtinengines.h"
#include "outputfolder.h"

#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

#include <xlsxwriter.h>

AutomationRef CreateWordBasic(BuiltInAutomation::Opener opener); // rtfengine.cpp

namespace {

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
        Columns
    };

    Part(
        Kind kind, std::shared_ptr<Workbook> book, QRect area = QRect(), class XlApp *app = nullptr)
        : m_kind(kind)
        , m_book(std::move(book))
        , m_area(area)
        , m_app(app)
    {
    }

    QVariant invoke(
        const QString &member, CallKind kind, const QList<AutomationArg> &args) override;
    QRect area() const { return m_area; }

private:
    [[noreturn]] void refuse(const QString &member) const
    {
        throw AutomationError("Excel.Application refuses " + member.toStdString());
    }
    AutomationRef part(Kind kind, QRect area = QRect()) const
    {
        return std::make_shared<Part>(kind, m_book, area, m_app);
    }

    Kind m_kind;
    std::shared_ptr<Workbook> m_book;
    QRect m_area;
    class XlApp *m_app;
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
        writeRows(b, sheet, formats);
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            throw AutomationError("the workbook cannot be written");
        }
    }

    // The template's cells and the puts, merged row by row in order; a row's format is set
    // before its cells (a bold row without cells is still written).
    static void writeRows(const Workbook &b, lxw_worksheet *sheet, lxw_format *const formats[4])
    {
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
                worksheet_set_row(sheet, lxw_row_t(row - 1), LXW_DEF_ROW_HEIGHT, formats[1]);
            }
            for (size_t i = 0; i < entries.size(); ++i) {
                const Entry &e = entries[i];
                if (i + 1 < entries.size() && entries[i + 1].column == e.column) {
                    continue;
                }
                lxw_format *format
                    = formats[(isBold ? 1 : 0) | (b.borders.contains(e.column, int(row)) ? 2 : 0)];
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

QVariant Part::invoke(const QString &member, CallKind kind, const QList<AutomationArg> &args)
{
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
        break;
    case Sheet:
        if (member == QLatin1String("Name") && kind == CallKind::PropertyPut) {
            const QString name = args.value(0).value.toString();
            if (name.isEmpty() || name.size() > 31
                || name.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")))) {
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
