/*
 * Turns the per-hour figures into a table with charts and puts both into a workbook by way of an
 * automation object. Layout makes the rows, the numbers of the bold ones and each chart's block of
 * rows in one pass, without touching the spreadsheet; Rows hands back only its cells. Add takes
 * that layout, creates and names the sheet, fills and formats the table, then draws the charts.
 * The charts hold no figures of their own: they refer to the table by sheet name, column and row,
 * so the row numbers in the layout have to be the sheet's own, counted from 1.
 */
#include "statisticssheet.h"

#include "core/timebase.h"
#include "stats/figurestable.h"

using namespace Statistics;

namespace StatisticsSheet {

namespace {

using A = AutomationArg;

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
const QString kSheetName = QStringLiteral("Statistik");

QVariant timeCell(const DurationFigures &f, qint64 ms)
{
    // Nobody had this time, so the cell stays empty; a 0:00 would read as a measured duration.
    return f.count == 0 ? QVariant() : QVariant(TimeValue(ms));
}

// judged: a whole's or a day's row, which says "auffällig" where too many cars were left out.
QVariantList figuresRow(const QString &label, const GroupFigures &g, qint64 targetMs,
    double conspicuousShare, bool judged = false)
{
    const DurationFigures &total = g.of(Measure::Total);
    const QString leftOut = FiguresTable::LeftOutCell(g, conspicuousShare, judged);
    // These ten values stand in the order of the header in Layout. addChart picks columns 5, 7 and
    // 9 by number and Add formats columns 4 and 5 to 9 by number, so moving a value here means
    // changing those places as well.
    return { label, double(g.finishedCars), double(g.withinTarget),
        g.finishedCars == 0 ? QVariant() : QVariant(g.shareWithinTarget()),
        timeCell(total, total.meanMs), timeCell(total, total.medianMs),
        timeCell(total, total.p90Ms), timeCell(total, total.longestMs), TimeValue(targetMs),
        leftOut.isEmpty() ? QVariant() : QVariant(leftOut) };
}

// "$E$2:$E$9" of the sheet, as a chart's series takes it.
QString columnRange(int column, int firstRow, int lastRow)
{
    // Gives a single letter, so column has to be from 1 to 26. Column 5 with rows 2 to 9 becomes
    // "=Statistik!$E$2:$E$9"; the sheet name stands without quotes, which a name with a space
    // would need.
    const QChar letter(QLatin1Char(char('A' + column - 1)));
    return QStringLiteral("=%1!$%2$%3:$%2$%4").arg(kSheetName, letter).arg(firstRow).arg(lastRow);
}

QString dayText(const QDate &day)
{
    return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("ohne Datum");
}

// A column chart of one block's hours: average and 90th percentile, the target as a line.
void addChart(AutomationObject &sheet, const SheetLayout::Chart &block, const QVariantList &header,
    double top)
{
    // Left, top, width and height are in points. Add returns the frame on the sheet; its Chart is
    // the object the calls below work on.
    AutomationRef chart
        = sheet.object(QStringLiteral("ChartObjects"), CallKind::MethodOrGet)
              ->object(QStringLiteral("Add"), CallKind::Method,
                  { A::val(0.0), A::val(top), A::val(540.0), A::val(300.0) })
              ->object(QStringLiteral("Chart"), CallKind::MethodOrGet);
    // The spreadsheet's own constants, as numbers, because automation calls go by member name and
    // value and know no enum names.
    constexpr int kXlColumnClustered = 51;
    constexpr int kXlLine = 4;
    constexpr int kXlCategory = 1;
    constexpr int kXlValue = 2;
    constexpr int kXlLegendPositionBottom = -4107;
    chart->call(QStringLiteral("ChartType"), CallKind::PropertyPut, { A::val(kXlColumnClustered) });
    // Set before the text: in Excel a chart has no ChartTitle to reach until HasTitle is true. The
    // axes below follow the same order.
    chart->call(QStringLiteral("HasTitle"), CallKind::PropertyPut, { A::val(true) });
    // Named in the title too: not every spreadsheet lists a target line in the legend.
    chart->object(QStringLiteral("ChartTitle"), CallKind::MethodOrGet)
        ->call(QStringLiteral("Text"), CallKind::PropertyPut,
            { A::val(QStringLiteral("%1, Ziel %2 (rote Linie)")
                         .arg(block.title, FormatDuration(DurationMs(block.targetMs)))) });
    // The statistics window's colours, as the spreadsheet writes them: 0x00BBGGRR.
    struct SeriesOf
    {
        int column;
        int chartType;
        int color;
    };
    // Columns 5 and 7 are the average and the 90th percentile, 9 is the target. A chartType of 0
    // keeps the chart's own type, and a color of -1 sets none. 0xC87850 is blue C8, green 78, red
    // 50.
    for (const SeriesOf &s :
        { SeriesOf { 5, 0, 0xC87850 }, SeriesOf { 7, 0, 0xDCAA96 }, SeriesOf { 9, kXlLine, -1 } }) {
        AutomationRef series
            = chart->object(QStringLiteral("SeriesCollection"), CallKind::MethodOrGet)
                  ->object(QStringLiteral("NewSeries"), CallKind::Method);
        // The header list counts from 0 and the columns from 1, so column 5 takes header[4],
        // "Durchschnitt".
        QString name = header[s.column - 1].toString();
        if (s.chartType == kXlLine) {
            name += QLatin1Char(' ') + FormatDuration(DurationMs(block.targetMs));
        }
        series->call(QStringLiteral("Name"), CallKind::PropertyPut, { A::val(name) });
        series->call(QStringLiteral("Values"), CallKind::PropertyPut,
            { A::val(columnRange(s.column, block.firstRow, block.lastRow)) });
        // The hour labels from column 1, over the same rows as the values, so that each point
        // meets its own hour.
        series->call(QStringLiteral("XValues"), CallKind::PropertyPut,
            { A::val(columnRange(1, block.firstRow, block.lastRow)) });
        // Changes this one series to a line and leaves the others as columns. The table repeats
        // the target in each hour's row, which makes the line level.
        if (s.chartType != 0) {
            series->call(
                QStringLiteral("ChartType"), CallKind::PropertyPut, { A::val(s.chartType) });
        }
        if (s.color >= 0) {
            series->object(QStringLiteral("Interior"), CallKind::MethodOrGet)
                ->call(QStringLiteral("Color"), CallKind::PropertyPut, { A::val(s.color) });
        }
    }
    chart->object(QStringLiteral("Legend"), CallKind::MethodOrGet)
        ->call(
            QStringLiteral("Position"), CallKind::PropertyPut, { A::val(kXlLegendPositionBottom) });
    const std::pair<int, QString> axes[]
        = { { kXlCategory, QStringLiteral("Stunde") }, { kXlValue, QStringLiteral("Minuten") } };
    for (const auto &[type, title] : axes) {
        AutomationRef axis
            = chart->object(QStringLiteral("Axes"), CallKind::PropertyGet, { A::val(type) });
        axis->call(QStringLiteral("HasTitle"), CallKind::PropertyPut, { A::val(true) });
        axis->object(QStringLiteral("AxisTitle"), CallKind::MethodOrGet)
            ->call(QStringLiteral("Text"), CallKind::PropertyPut, { A::val(title) });
        // The values are fractions of a day, so without this format the axis would show small
        // decimals instead of minutes and seconds.
        if (type == kXlValue) {
            axis->object(QStringLiteral("TickLabels"), CallKind::MethodOrGet)
                ->call(QStringLiteral("NumberFormat"), CallKind::PropertyPut,
                    { A::val(QStringLiteral("[m]:ss")) });
            // A line each minute (in days), not at a fraction the spreadsheet picks.
            axis->call(QStringLiteral("MajorUnit"), CallKind::PropertyPut, { A::val(1.0 / 1440) });
        }
    }
}

} // namespace

double TimeValue(qint64 ms)
{
    // The integer division drops the milliseconds before the value becomes a fraction: 90,500 ms
    // turns into 90,000 ms, about 0.00104 of a day, which "[m]:ss" shows as 1:30.
    return double(ms / 1000 * 1000) / double(kMsPerDay);
}

QList<QVariantList> Rows(
    const Summary &summary, const std::vector<DaySummary> &days, double conspicuousShare)
{
    return Layout(summary, days, conspicuousShare).rows;
}

SheetLayout Layout(
    const Summary &summary, const std::vector<DaySummary> &days, double conspicuousShare)
{
    SheetLayout layout;
    QList<QVariantList> &rows = layout.rows;
    rows.append({ QStringLiteral("Stunde"), QStringLiteral("Fahrzeuge"),
        QStringLiteral("Fahrzeuge im Ziel"),
        QStringLiteral("Anteil im Ziel"), QStringLiteral("Durchschnitt"), QStringLiteral("Median"),
        QStringLiteral("90. Perzentil"), QStringLiteral("Längste"), QStringLiteral("Ziel"),
        QStringLiteral("Nicht gezählt") });
    // The header is row 1, so after each append rows.size() is the sheet row of the row just
    // added. The bold rows and the charts' ranges below all count on this.
    layout.boldRows.push_back(1);
    const auto hourRows = [&rows, &layout, conspicuousShare](
                              const Summary &of, const QString &chartTitle) {
        const HourRange hours = HoursWithCars(of.hours);
        // The row the next append will get, taken before the hours are added.
        const int first = int(rows.size()) + 1;
        for (int h = hours.first; h <= hours.last; ++h) {
            rows.append(figuresRow(
                FiguresTable::HourLabel(h), of.hours[size_t(h)], of.targetMs, conspicuousShare));
        }
        // When the loop added no hour, rows.size() is still first - 1. A chart would then have a
        // range that runs backwards, so none is laid out.
        if (int(rows.size()) >= first) {
            layout.charts.push_back({ first, int(rows.size()), chartTitle, of.targetMs });
        }
    };
    // With no day or a single one the blocks would only repeat the whole, so the hours come
    // straight from the summary. With cars from hour 8 to 10 they fill rows 2 to 4, the chart
    // covers 2 to 4 and "Gesamt" is row 5.
    if (days.size() < 2) {
        hourRows(summary, QStringLiteral("Gesamtzeit pro Stunde"));
    } else {
        for (const DaySummary &day : days) {
            // A row of one cell, shorter than the header. For two days with two hours each, the
            // dates are rows 2 and 6, the hours 3 to 4 and 7 to 8, the days' totals 5 and 9, and
            // the whole is row 10.
            rows.append({ dayText(day.day) });
            layout.boldRows.push_back(int(rows.size()));
            hourRows(day.summary, QStringLiteral("Gesamtzeit pro Stunde, ") + dayText(day.day));
            rows.append(figuresRow(QStringLiteral("Gesamt ") + dayText(day.day),
                day.summary.overall, day.summary.targetMs, conspicuousShare, true));
            layout.boldRows.push_back(int(rows.size()));
        }
    }
    // Appended even when there are no cars. The table thus has at least two rows, which the ranges
    // in Add that start at row 2 depend on.
    rows.append(figuresRow(
        QStringLiteral("Gesamt"), summary.overall, summary.targetMs, conspicuousShare, true));
    layout.boldRows.push_back(int(rows.size()));
    return layout;
}

void Add(AutomationObject &workbook, const AutomationRef &after, const Summary &summary,
    const std::vector<DaySummary> &days, double conspicuousShare)
{
    const SheetLayout layout = Layout(summary, days, conspicuousShare);
    const QList<QVariantList> &rows = layout.rows;
    const int lastRow = int(rows.size());
    // Without After, Excel puts a new sheet in front of the active one.
    AutomationRef sheet
        = workbook.object(QStringLiteral("Worksheets"), CallKind::MethodOrGet)
              ->object(QStringLiteral("Add"), CallKind::Method,
                  { A::named(QStringLiteral("After"), QVariant::fromValue(after)) });
    // The charts' ranges name the sheet by the same constant, so the two have to stay equal.
    sheet->call(QStringLiteral("Name"), CallKind::PropertyPut, { A::val(kSheetName) });
    const auto range = [&sheet](int top, int left, int bottom, int right) {
        const QVariant first = sheet->call(
            QStringLiteral("Cells"), CallKind::PropertyGet, { A::val(top), A::val(left) });
        const QVariant last = sheet->call(
            QStringLiteral("Cells"), CallKind::PropertyGet, { A::val(bottom), A::val(right) });
        return sheet->object(
            QStringLiteral("Range"), CallKind::PropertyGet, { A::ref(first), A::ref(last) });
    };
    QVariantList block;
    // Wrapped in a QVariant so that the row goes in as one element. Appending the list itself
    // would join its values to the block and lose the second dimension.
    for (const QVariantList &row : rows) {
        block.append(QVariant(row));
    }
    AutomationRef table = range(1, 1, lastRow, kColumns);
    table->call(QStringLiteral("Value"), CallKind::PropertyPut, { A::ref(block) });
    // The share is a fraction, and the format shows 0.875 as 87.5%.
    range(2, 4, lastRow, 4)
        ->call(QStringLiteral("NumberFormat"), CallKind::PropertyPut,
            { A::val(QStringLiteral("0.0%")) });
    // Elapsed minutes: a sum over an hour reads 75:00, not 15:00.
    range(2, 5, lastRow, kTimeColumns)
        ->call(QStringLiteral("NumberFormat"), CallKind::PropertyPut,
            { A::val(QStringLiteral("[m]:ss")) });
    for (int row : layout.boldRows) {
        sheet->object(QStringLiteral("Rows"), CallKind::PropertyGet, { A::val(row) })
            ->object(QStringLiteral("Font"), CallKind::MethodOrGet)
            ->call(QStringLiteral("Bold"), CallKind::PropertyPut, { A::val(true) });
    }
    // Comes after values, formats and bold type, since the fitted width depends on the text as it
    // is shown.
    table->object(QStringLiteral("Columns"), CallKind::MethodOrGet)
        ->call(QStringLiteral("Autofit"), CallKind::Method);

    // Below the table, one under the other, each about as wide as nine fitted columns.
    constexpr double kRowPoints = 15.0;
    constexpr double kChartPoints = 300.0;
    // Reckons with rows of 15 points. With 10 rows the table ends at 150, the first chart starts
    // at 165, one row's height below it, and the next one at 480.
    double top = (lastRow + 1) * kRowPoints;
    for (const SheetLayout::Chart &block : layout.charts) {
        addChart(*sheet, block, rows[0], top);
        top += kChartPoints + kRowPoints;
    }
    // Table and chart on one landscape page when printed.
    constexpr int kXlLandscape = 2;
    AutomationRef page = sheet->object(QStringLiteral("PageSetup"), CallKind::MethodOrGet);
    page->call(QStringLiteral("Orientation"), CallKind::PropertyPut, { A::val(kXlLandscape) });
    // Excel heeds the two page counts below only while Zoom is false; otherwise it prints at the
    // zoom percentage.
    page->call(QStringLiteral("Zoom"), CallKind::PropertyPut, { A::val(false) });
    page->call(QStringLiteral("FitToPagesWide"), CallKind::PropertyPut, { A::val(1) });
    page->call(QStringLiteral("FitToPagesTall"), CallKind::PropertyPut, { A::val(1) });
}

} // namespace StatisticsSheet
