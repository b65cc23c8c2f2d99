/*
 * Builds one day's report as an HTML page and stores it together with its PDF. DailyReportHtml
 * summarizes the cars once and appends the page top to bottom from that single Summary, so tables,
 * chart and notes rest on the same count. Dayparts and shifts are matched to their figures by
 * index alone. WriteDailyReport passes the finished bytes on to ReportBlocks for writing.
 */
#include "dailyreport.h"

#include "core/timebase.h"
#include "reportblocks.h"
#include "stats/figurestable.h"
#include "stats/statistics.h"

#include <QLocale>

using namespace Statistics;
using ReportBlocks::Escaped;

namespace {

// The dayparts and hours that left cars out, each with how many and why; nothing when none did.
// A table of its own: the figures' tables keep the width a printed page has room for.
QByteArray leftOutTable(const Summary &s, const Dayparts &dayparts)
{
    QByteArray rows;
    // Adds nothing for a group without left-out cars, so rows stays empty when no group has any;
    // the isEmpty check below relies on that.
    const auto row = [&rows](const QString &label, const GroupFigures &g) {
        if (g.leftOut.total() == 0) {
            return;
        }
        rows += "<tr align=right><td align=left>" + Escaped(label) + "<td>"
            + QByteArray::number(g.leftOut.total());
        // The counts follow the numeric order of the reasons, as the headings do further down.
        // Both loops must cover the same range, or counts end up under the wrong heading.
        for (int r = 0; r < FigureRules::kLeftOutReasons; ++r) {
            rows += "<td>" + QByteArray::number(g.leftOut.of(FigureRules::LeftOutReason(r)));
        }
        rows += "</tr>\r\n";
    };
    // The name comes from dayparts and the count from the summary, so the index is held within
    // both lists.
    for (int i = 0; i < dayparts.size() && i < int(s.dayparts.size()); ++i) {
        row(dayparts.parts()[size_t(i)].name + QLatin1Char(' ') + dayparts.rangeText(i),
            s.dayparts[size_t(i)]);
    }
    for (int h = 0; h < kHoursPerDay; ++h) {
        row(FiguresTable::HourLabel(h), s.hours[size_t(h)]);
    }
    // The caller appends the result unchecked: empty bytes leave out the heading along with the
    // table.
    if (rows.isEmpty()) {
        return rows;
    }
    // The byte e4 is the a-umlaut in ISO-8859-1, the charset the page declares. The escape ends by
    // itself before the h, which is no hex digit.
    QByteArray head = "<h2>Nicht gez\xe4hlt</h2>\r\n<table width=100% cellpadding=4 border=1 "
                      "style=\"BORDER-COLLAPSE: collapse; margin:6px 0\" bgcolor=#FFFFFF "
                      "borderColor=#E0E0E0>\r\n<tr bgcolor=#91B5FF><th align=left>Zeitraum"
                      "<th>Fahrzeuge";
    for (int r = 0; r < FigureRules::kLeftOutReasons; ++r) {
        head += "<th>" + Escaped(LeftOutReasonText(FigureRules::LeftOutReason(r)));
    }
    return head + "</tr>\r\n" + rows + "</table>\r\n";
}

} // namespace

QByteArray DailyReportHtml(const std::vector<CarRecord> &cars, const DailyReportInputs &in)
{
    // The summary must be made with the same dayparts and shifts whose labels are used below,
    // because figure i is printed beside label i.
    const Summary s = Summarize(TimesOf(cars), in.dayparts, &in.shifts, in.targetMs);
    // A fixed locale keeps the weekday name German like the rest of the page, whatever the system
    // is set to.
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString dayText = german.toString(in.day, QStringLiteral("dddd, dd.MM.yyyy"));
    QByteArray page;
    page += "<HTML>\r\n<HEAD>\r\n<TITLE>Tagesbericht " + Escaped(dayText) + "</TITLE>\r\n";
    page += "<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">\r\n";
    page += "<style type=\"text/css\">\r\nbody {font-family:Verdana}\r\ntable {font-size:10pt}\r\n"
            "h2 {font-size:13pt; margin-top:14px}\r\n</style></head>\r\n";
    page += "<body bgcolor=#F9F9E6>\r\n";
    page += "<h1>Vandrello Restaurant - Tagesbericht</h1>\r\n";
    page += "<p><b>" + Escaped(dayText) + "</b><br>Erstellt am "
        + Escaped(german.toString(in.now, QStringLiteral("dd.MM.yyyy HH:mm"))) + " von "
        + Escaped(in.applicationTitle) + "</p>\r\n";
    page += "<h2>Zusammenfassung</h2>\r\n";
    page += ReportBlocks::SummaryTable(s.overall, in.targetMs);
    page += ReportBlocks::LeftOutNote(s.overall, in.conspicuousShare);
    page += "<h2>Pro Stunde</h2>\r\n";
    // An empty chart means there is nothing to draw; a sentence then takes its place under the
    // heading.
    const QByteArray chart = ReportBlocks::HourChartSvg(s);
    page += chart.isEmpty() ? QByteArray("<p>An diesem Tag wurden keine Fahrzeuge gemessen.</p>\r\n")
                            : chart;
    page += "<h2>Zeiten</h2>\r\n" + ReportBlocks::FiguresTableHead("Zeit");
    for (Measure m : { Measure::Time1, Measure::Time2, Measure::Total }) {
        page += ReportBlocks::FiguresRow(MeasureName(m), s.overall, m);
    }
    page += "</table>\r\n";
    page += "<h2>Tageszeiten (Gesamtzeit)</h2>\r\n" + ReportBlocks::FiguresTableHead("Tageszeit");
    for (int i = 0; i < in.dayparts.size() && i < int(s.dayparts.size()); ++i) {
        page += ReportBlocks::FiguresRow(
            in.dayparts.label(i), s.dayparts[size_t(i)], Measure::Total);
    }
    page += "</table>\r\n";
    // The shifts and the hours on a page of their own when printed: a day's hours fit on one
    // beside the shifts, and no table's head is left alone at the foot of the first.
    page += "<h2 style=\"page-break-before:always\">Schichten (Gesamtzeit)</h2>\r\n"
        + ReportBlocks::FiguresTableHead("Schicht");
    for (int i = 0; i < in.shifts.size() && i < int(s.shifts.size()); ++i) {
        page += ReportBlocks::FiguresRow(in.shifts.label(i), s.shifts[size_t(i)], Measure::Total);
    }
    page += "</table>\r\n";
    page += "<h2>Stunden (Gesamtzeit)</h2>\r\n" + ReportBlocks::FiguresTableHead("Stunde");
    // Both ends are included, and an hour without cars between them keeps its row: 6 to 22 gives
    // 17 rows.
    const HourRange hours = HoursWithCars(s.hours);
    for (int h = hours.first; h <= hours.last; ++h) {
        page += ReportBlocks::FiguresRow(
            FiguresTable::HourLabel(h), s.hours[size_t(h)], Measure::Total);
    }
    page += "</table>\r\n";
    page += leftOutTable(s, in.dayparts);
    page += "</body></html>\r\n";
    return page;
}

DailyReportFiles WriteDailyReport(const OutputFolder &folder, const std::vector<CarRecord> &cars,
    const DailyReportInputs &inputs)
{
    // No extension here, since the page and the PDF share this base name.
    const QString base = QStringLiteral("Tagesbericht-") + DateStamp(inputs.day);
    return ReportBlocks::WritePageAndPdf(folder, base, DailyReportHtml(cars, inputs),
        QStringLiteral("Tagesbericht ") + DateStamp(inputs.day), inputs.applicationTitle);
}
