#pragma once

#include "automation.h"
#include "workbookdraft.h"

#include <QRect>

#include <memory>
#include <optional>

// The objects of the built-in spreadsheet engine ("Excel.Application"): its object model, member
// by member, onto a typed draft of the workbook. Only the engine's own files include this.
namespace BuiltInSpreadsheet {

// The workbook the objects below share, once one was added.
struct Session
{
    bool added = false;
    WorkbookDraft draft;
};

inline QVariant asVariant(AutomationRef ref)
{
    return QVariant::fromValue(std::move(ref));
}

// A chart type by the spreadsheet's constant; none for one that is not served.
std::optional<XlsxChart::Type> chartType(int xlType);
// What the spreadsheet takes as a sheet's name.
bool validSheetName(const QString &name);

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

    // sheet 0 is the protocol's, 1 .. the added ones; index is the chart, sub its series or axis.
    Part(Kind kind, std::shared_ptr<Session> book, QRect area = QRect(), int sheet = 0,
        int index = -1, int sub = -1)
        : m_kind(kind)
        , m_book(std::move(book))
        , m_area(area)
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
        return std::make_shared<Part>(kind, m_book, area);
    }
    AutomationRef addedPart(Kind kind, QRect area = QRect(), int index = -1, int sub = -1) const
    {
        return std::make_shared<Part>(kind, m_book, area, m_sheet, index, sub);
    }
    QVariant invokeOnAddedSheet(
        const QString &member, CallKind kind, const QList<AutomationArg> &args);
    WorkbookDraft &draft() const { return m_book->draft; }
    WorkbookDraft::AddedSheet &added() const { return draft().addedSheets.at(size_t(m_sheet - 1)); }
    WorkbookDraft::Chart &chart() const { return added().charts.at(size_t(m_index)); }

    Kind m_kind;
    std::shared_ptr<Session> m_book;
    QRect m_area;
    int m_sheet;
    int m_index;
    int m_sub;
};

} // namespace BuiltInSpreadsheet
