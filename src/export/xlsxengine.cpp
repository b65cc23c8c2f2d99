// "Excel.Application" served by an engine of our own that writes .xlsx workbooks.

#include "builtinengines.h"
#include "outputfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRect>
#include <QRegularExpression>
#include <QSet>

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
    QMap<QPair<int, int>, QString> cells; // (row, column) from 1
    QSet<int> boldRows;
    QRect borders; // columns x, rows y, from 1
    QRect fitted;
};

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
        const QString path
            = OutputFolder(m_folder).createFile(m_book->sheetName + QStringLiteral(".xlsx"), &file, &error);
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
        lxw_workbook *workbook = workbook_new(file.constData());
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
        auto formatFor = [&](int row, int column) {
            const bool bold = b.boldRows.contains(row);
            const bool border = b.borders.contains(column, row);
            return formats[(bold ? 1 : 0) | (border ? 2 : 0)];
        };
        for (int row : b.boldRows) {
            worksheet_set_row(sheet, lxw_row_t(row - 1), LXW_DEF_ROW_HEIGHT, formats[1]);
        }
        QMap<QPair<int, int>, std::pair<QString, bool>> all;
        for (const auto &[row, column, text, numeric] : b.base.cells) {
            all[{ row, column }] = { text, numeric };
        }
        for (auto it = b.cells.cbegin(); it != b.cells.cend(); ++it) {
            all[it.key()] = { it.value(), false };
        }
        QMap<int, int> widest;
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            const auto [row, column] = it.key();
            const auto &[text, numeric] = it.value();
            const QByteArray utf8 = text.toUtf8();
            if (numeric) {
                worksheet_write_number(sheet, lxw_row_t(row - 1), lxw_col_t(column - 1),
                    text.toDouble(), formatFor(row, column));
            } else {
                worksheet_write_string(sheet, lxw_row_t(row - 1), lxw_col_t(column - 1),
                    utf8.constData(), formatFor(row, column));
            }
            if (b.fitted.contains(column, row)) {
                widest[column] = qMax(widest.value(column), int(text.size()));
            }
        }
        // The library cannot fit columns itself: a character of the default font is about one
        // unit wide, bold text a little more.
        for (auto it = widest.cbegin(); it != widest.cend(); ++it) {
            worksheet_set_column(sheet, lxw_col_t(it.key() - 1), lxw_col_t(it.key() - 1),
                qMax(4.0, it.value() * 1.15 + 2.0), nullptr);
        }
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            throw AutomationError("the workbook cannot be written");
        }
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
                m_book->cells[{ m_area.y(), m_area.x() }] = value.toString();
                return QVariant();
            }
            const QVariantList rows = value.toList();
            for (int r = 0; r < m_area.height() && r < rows.size(); ++r) {
                const QStringList cells = rows[r].toStringList();
                for (int c = 0; c < m_area.width() && c < cells.size(); ++c) {
                    m_book->cells[{ m_area.y() + r, m_area.x() + c }] = cells[c];
                }
            }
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
    , m_workbookFolder(workbookFolder.isEmpty()
              ? OutputFolder::defaultPath()
              : std::move(workbookFolder))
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
