#pragma once

#include "automation.h"
#include "builtinengines.h"
#include "xlsx/xlsxworkbook.h"

#include <QRect>
#include <QSet>
#include <QVariant>

#include <map>
#include <optional>
#include <vector>

// What the calls of an export build up in the built-in spreadsheet engine, written as one .xlsx
// when the spreadsheet is shown (WriteWorkbook). Rows and columns count from 1, as the
// spreadsheet's own cells do.
struct WorkbookDraft
{
    WorkbookContents base; // the template's cells and properties
    QString title;
    QString subject;
    QString author;
    QString sheetName = QStringLiteral("Tabelle1");

    // The protocol's sheet. Values put into cells and ranges, in the order they were put: a
    // later one wins.
    struct Put
    {
        int row;
        int column;
        QString text; // a single cell
        CellBlock block; // or a block, when the text is null
    };
    QList<Put> puts;
    QSet<int> boldRows;
    QRect borders; // columns x, rows y
    QRect fitted;

    struct Series
    {
        QString name;
        QString values; // "=Sheet!$B$2:$B$9"
        QString categories;
        std::optional<XlsxChart::Type> type; // none: the chart's own
        std::optional<quint32> rgb; // none: the chart's choice
    };
    struct Axis
    {
        QString title;
        QString numberFormat;
        double majorUnit = 0; // 0: the chart's choice
    };
    struct Chart
    {
        XlsxChartPlace place;
        XlsxChart::Type type = XlsxChart::Type::Column;
        QString title;
        bool legendBelow = false;
        Axis axes[2]; // XlsxChart::Axis: category, value
        std::vector<Series> series;
    };
    // Sheets added after the protocol's, written after it; the protocol's sheet is written as
    // it is without them, whatever they hold.
    struct AddedSheet
    {
        QString name;
        // A later put wins. Numbers stay numbers; an empty variant leaves the cell empty.
        std::map<std::pair<int, int>, QVariant> cells; // (row, column)
        std::vector<std::pair<QRect, QString>> numberFormats; // a later one wins
        QSet<int> boldRows;
        QRect fitted;
        std::vector<Chart> charts;
        bool landscape = false;
        int fitPagesWide = 0; // 0: printed at its size
        int fitPagesTall = 0; // 0: as many as it takes

        // A two-dimensional list fills the area row by row, as far as both reach; any other
        // value fills every cell of it. False when a single value would fill too many cells.
        bool put(const QRect &area, const QVariant &value);
    };
    std::vector<AddedSheet> addedSheets;

    // A text into one cell of the protocol's sheet; a null text is an empty one.
    void putText(int row, int column, QString text);
    // A range's value on the protocol's sheet: a CellBlock or a list of string lists. Cells
    // outside the range, and cells the value does not have, are left alone.
    void putRange(const QRect &area, const QVariant &value);
};

// Writes the draft as a workbook into `path`; XlsxWorkbook::Problem::None when it was written.
// The protocol's sheet is written row by row in order, so memory stays flat however long the
// protocol.
XlsxWorkbook::Problem WriteWorkbook(const WorkbookDraft &draft, const QString &path);
