// "Excel.Application" served by an engine of our own: the application, its workbook and the
// protocol's sheet, member by member, onto a typed draft of the workbook (workbookdraft.h) that
// is written when the spreadsheet is shown. Nothing here writes the file.

#include "builtinengines.h"
#include "outputfolder.h"
#include "spreadsheetobjects.h"

#include <QFile>
#include <QRegularExpression>

// Turns spreadsheet calls made by member name into changes to a WorkbookDraft. XlApp is the root
// object; it and the Part objects it hands out share one Session, so a put made deep in the tree
// is seen when the application writes. Calls walk from the application over workbook and sheet to
// cells, and a part can carry the cell area that the final put applies to. Workbooks.Add has to
// come before Visible, which creates the file, has WriteWorkbook fill it and passes the path to
// the opener. BuiltInAutomation picks the engine by program id.
AutomationRef CreateWordBasic(BuiltInAutomation::Opener opener); // rtfengine.cpp

namespace BuiltInSpreadsheet {

namespace {

class XlApp final : public AutomationObject
{
public:
    XlApp(BuiltInAutomation::Opener opener, QString folder)
        : m_book(std::make_shared<Session>())
        , m_opener(std::move(opener))
        , m_folder(std::move(folder))
    {
    }

    // Member names are compared exactly, and some also need the right call kind: reading Visible,
    // for example, matches no branch and ends in the throw.
    QVariant invoke(const QString &member, CallKind kind, const QList<AutomationArg> &args) override
    {
        if (member == QLatin1String("Application")) {
            return asVariant(std::make_shared<Part>(Part::Application, m_book));
        }
        if (member == QLatin1String("DisplayAlerts") && kind == CallKind::PropertyPut) {
            return QVariant();
        }
        if (member == QLatin1String("WorkBooks")) {
            if (kind == CallKind::PropertyGet && !args.isEmpty()) {
                // Workbooks are counted from 1 and a session holds a single one, so index 1 is
                // accepted only once Add has set the flag. An argument that is no number converts
                // to 0 and is refused.
                if (args[0].value.toInt() != 1 || !m_book->added) {
                    throw AutomationError("there is no such workbook");
                }
                return asVariant(std::make_shared<Part>(Part::WorkbookObj, m_book));
            }
            return asVariant(std::make_shared<Part>(Part::Workbooks, m_book));
        }
        if (member == QLatin1String("Visible") && kind == CallKind::PropertyPut) {
            // Each put of True writes another file from the current draft; False is accepted
            // without effect.
            if (args.value(0).value.toBool()) {
                show();
            }
            return QVariant();
        }
        if (member == QLatin1String("Quit")) {
            // The pointer is replaced, not the Session behind it: parts handed out earlier keep
            // the old Session, and their puts no longer reach what show() writes.
            m_book = std::make_shared<Session>();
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
        // The sheet name doubles as the file name, so it has to be set before Visible. An empty
        // path signals failure, with the reason in error.
        const QString path = OutputFolder(m_folder).createFile(
            m_book->draft.sheetName + QStringLiteral(".xlsx"), &file, &error);
        if (path.isEmpty()) {
            throw AutomationError("the workbook cannot be created: " + error.toStdString());
        }
        // The library opens the file by name: this name is the file just created, whatever
        // happens to the name in the folder meanwhile.
        const XlsxWorkbook::Problem problem
            = WriteWorkbook(m_book->draft, QStringLiteral("/proc/self/fd/%1").arg(file.handle()));
        if (problem != XlsxWorkbook::Problem::None) {
            file.remove();
            throw AutomationError("the workbook cannot be written");
        }
        // Closed only after WriteWorkbook has returned, because the /proc/self/fd name it writes
        // through exists only while this descriptor is open.
        file.close();
        // Without an opener the workbook is still written, just not opened.
        if (m_opener) {
            m_opener(path);
        }
    }

    std::shared_ptr<Session> m_book;
    BuiltInAutomation::Opener m_opener;
    QString m_folder;
};

} // namespace

bool validSheetName(const QString &name)
{
    // Up to 31 UTF-16 units are accepted, 32 are not. A name such as "5/2024" is refused for its
    // slash.
    return !name.isEmpty() && name.size() <= 31
        && !name.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
}

// Serves the protocol's sheet and the objects above it; m_sheet is 0 there, while parts of an
// added sheet carry its number from 1 up. m_kind selects the members on offer, and a case that
// does not return breaks out to refuse() at the end.
QVariant Part::invoke(const QString &member, CallKind kind, const QList<AutomationArg> &args)
{
    if (m_sheet > 0) {
        return invokeOnAddedSheet(member, kind, args);
    }
    // A missing argument, or one that is no number, reads as 0.
    auto intArg = [&args](int i) { return args.value(i).value.toInt(); };
    switch (m_kind) {
    case Application:
        if (member == QLatin1String("EnableEvents") && kind == CallKind::PropertyPut) {
            return QVariant();
        }
        break;
    case Workbooks:
        if (member == QLatin1String("Add")) {
            // Built aside and moved into the shared Session only once the template has been read,
            // so a failed read leaves the previous workbook as it was. Assigning through the
            // pointer lets the application see the new workbook too.
            Session fresh;
            if (!args.isEmpty()) {
                WorkbookDraft &d = fresh.draft;
                if (!ReadWorkbook(args[0].value.toString(), &d.base)) {
                    throw AutomationError("the template cannot be read");
                }
                // The template's properties are starting values; later puts of Title, Subject or
                // Author replace them.
                d.title = d.base.title;
                d.subject = d.base.subject;
                d.author = d.base.author;
            }
            fresh.added = true;
            *m_book = std::move(fresh);
            return asVariant(part(WorkbookObj));
        }
        break;
    case WorkbookObj:
        if (kind == CallKind::PropertyPut) {
            const QString value = args.value(0).value.toString();
            if (member == QLatin1String("Title")) {
                draft().title = value;
                return QVariant();
            }
            if (member == QLatin1String("Subject")) {
                draft().subject = value;
                return QVariant();
            }
            if (member == QLatin1String("Author")) {
                draft().author = value;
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
            // An argument that is not one of our parts casts to null and is refused below. The
            // part's sheet number must equal the count of added sheets: 0 (the protocol's) when
            // there are none, 1 after the first.
            const auto after
                = std::dynamic_pointer_cast<Part>(args[0].value.value<AutomationRef>());
            std::vector<WorkbookDraft::AddedSheet> &sheets = draft().addedSheets;
            if (!after || after->sheet() != int(sheets.size())) {
                throw AutomationError("a sheet is only added after the last one");
            }
            WorkbookDraft::AddedSheet sheet;
            // The protocol's sheet counts as the first, so the first added one becomes "Tabelle2".
            sheet.name = QStringLiteral("Tabelle%1").arg(sheets.size() + 2);
            sheets.push_back(std::move(sheet));
            // The size is taken after the push, so the first added sheet gets number 1 and its
            // calls go to invokeOnAddedSheet.
            return asVariant(std::make_shared<Part>(Sheet, m_book, QRect(), int(sheets.size())));
        }
        break;
    case Sheet:
        if (member == QLatin1String("Name") && kind == CallKind::PropertyPut) {
            const QString name = args.value(0).value.toString();
            if (!validSheetName(name)) {
                throw AutomationError("the sheet name is refused");
            }
            draft().sheetName = name;
            return QVariant();
        }
        if (member == QLatin1String("Cells")) {
            if (args.size() == 2) {
                // Calls name the row first, QRect takes the column as x: Cells(3, 2) becomes
                // QRect(2, 3, 1, 1).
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
            // The bounding rectangle of both corners, given in either order: row 2, column 2 and
            // row 5, column 4 make columns 2 to 4 and rows 2 to 5.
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
            // A single cell is stored as text even when a number is put; a range passes the value
            // on whole for putRange to spread.
            if (m_kind == Cell) {
                draft().putText(m_area.y(), m_area.x(), value.toString());
            } else {
                draft().putRange(m_area, value);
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
                // Only the row number of the area counts here, not its width.
                draft().boldRows.insert(m_area.y());
            }
            return QVariant();
        }
        break;
    case Borders:
        if (member == QLatin1String("LineStyle") && kind == CallKind::PropertyPut) {
            // The draft holds one bordered area. Style 1 sets it to this range in place of the one
            // before; other values leave an empty rectangle, which contains no cell.
            draft().borders = intArg(0) == 1 ? m_area : QRect();
            return QVariant();
        }
        break;
    case Columns:
        if (member == QLatin1String("Autofit")) {
            // Only the area is noted here; the widths follow from the longest text when the
            // workbook is written.
            draft().fitted = m_area;
            return QVariant();
        }
        break;
    }
    refuse(member);
}

} // namespace BuiltInSpreadsheet

BuiltInAutomation::BuiltInAutomation(Opener opener, QString workbookFolder)
    : m_opener(std::move(opener))
    , m_workbookFolder(
          workbookFolder.isEmpty() ? OutputFolder::defaultPath() : std::move(workbookFolder))
{
}

// Has to name the same ids as create(), which throws for others.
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
        // Each call makes an application with a Session of its own, so two of them share no
        // workbook.
        return std::make_shared<BuiltInSpreadsheet::XlApp>(m_opener, m_workbookFolder);
    }
    throw AutomationError("no engine serves " + progId.toStdString());
}
