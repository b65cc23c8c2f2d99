/*
 * Builds the week or month report as one HTML page and hands it over to be written as web page and
 * PDF. PeriodReportHtml narrows the cars to the span for the figures but ranks the shifts from the
 * full list, then appends the sections in the order they are printed. The table heads from
 * ReportBlocks leave their table open, so each section adds its rows and closes it here. The page
 * is built as Latin-1 bytes, which is why texts pass through Escaped and umlauts in literals are
 * byte escapes.
 */
#include "periodreport.h"

#include "core/timebase.h"
#include "stats/statistics.h"

#include <QLocale>

using namespace Statistics;
using ReportBlocks::Escaped;

namespace {

// The week's year comes from weekNumber, not from the date, because they differ around New Year:
// 30 December 2024 lies in week 1 of 2025 and gives "KW 1/2025".
QString title(const PeriodReportInputs &in)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    if (in.kind == PeriodReportInputs::Kind::Month) {
        return QStringLiteral("Monatsbericht ")
            + german.toString(in.first, QStringLiteral("MMMM yyyy"));
    }
    int year = 0;
    const int week = in.first.weekNumber(&year);
    return QStringLiteral("Wochenbericht KW %1/%2").arg(week).arg(year);
}

// "Spätschicht Di 15.12. (14:00–22:00): 92,0 % im Ziel, Durchschnitt 2:11, 143 Fahrzeuge".
QString shiftText(const ShiftFigures &shift, const Shifts &shifts)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const DurationFigures &total = shift.figures.of(Measure::Total);
    // The five strings fill %1 to %5 in a single call; the count and its noun then take %6 and %7.
    return QStringLiteral("%1 %2 (%3): %4 im Ziel, Durchschnitt %5, %6 %7")
        .arg(shifts.parts()[size_t(shift.index)].name,
            german.toString(shift.day, QStringLiteral("ddd dd.MM.")), shifts.rangeText(shift.index),
            ShareText(shift.figures.shareWithinTarget()), FormatDuration(DurationMs(total.meanMs)))
        .arg(shift.figures.finishedCars)
        .arg(shift.figures.finishedCars == 1 ? QStringLiteral("Fahrzeug")
                                             : QStringLiteral("Fahrzeuge"));
}

// Expects the list ordered from best to worst: the front is shown as best, the back as worst. With
// a single shift both would be the same, so only the best is named.
QByteArray rankingBlock(const std::vector<ShiftFigures> &ranked, const Shifts &shifts)
{
    // The literal is split after \xe4 because a hex escape takes in as many hex digits as follow,
    // and the "c" of "chste" is one.
    QByteArray out = "<h2>Beste und schw\xe4"
                     "chste Schicht</h2>\r\n";
    if (ranked.empty()) {
        return out + "<p>Keine beendete Schicht mit gemessenen Fahrzeugen.</p>\r\n";
    }
    out += "<p>Beste Schicht: <b>" + Escaped(shiftText(ranked.front(), shifts)) + "</b>";
    if (ranked.size() > 1) {
        out += "<br>Schw\xe4"
               "chste Schicht: <b>"
            + Escaped(shiftText(ranked.back(), shifts)) + "</b>";
    }
    out += "<br><small>Nach dem Anteil im Ziel, bei gleichem Anteil nach dem Durchschnitt; "
           "verglichen: "
        + QByteArray::number(qulonglong(ranked.size()))
        + (ranked.size() == 1 ? " Schicht" : " Schichten")
        + " mit gemessenen Fahrzeugen.</small></p>\r\n";
    return out;
}

} // namespace

// The week is padded to two digits so that names sort in order of time: week 1 of 2025 gives
// "Wochenbericht-2025-KW01".
QString PeriodReportName(const PeriodReportInputs &in)
{
    if (in.kind == PeriodReportInputs::Kind::Month) {
        return QStringLiteral("Monatsbericht-") + in.first.toString(QStringLiteral("yyyy-MM"));
    }
    int year = 0;
    const int week = in.first.weekNumber(&year);
    return QStringLiteral("Wochenbericht-%1-KW%2").arg(year).arg(week, 2, 10, QLatin1Char('0'));
}

QByteArray PeriodReportHtml(const std::vector<CarTimes> &cars, const PeriodReportInputs &in)
{
    std::vector<CarTimes> ofSpan;
    ofSpan.reserve(cars.size());
    for (const CarTimes &car : cars) {
        // Both ends of the span are included. Cars of the day after are dropped here so that they
        // don't enter the totals.
        if (car.day >= in.first && car.day <= in.last) {
            ofSpan.push_back(car);
        }
    }
    const Summary s = Summarize(ofSpan, in.dayparts, &in.shifts, in.targetMs);
    // Gets all cars, not ofSpan: a night shift begun on the last day would otherwise lose its cars
    // after the change of day.
    const std::vector<ShiftFigures> ranked
        = RankShifts(cars, in.shifts, in.dayStartMinute, in.first, in.last, in.now);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString heading = title(in);
    const QString span = german.toString(in.first, QStringLiteral("dddd, dd.MM.yyyy"))
        + QStringLiteral(" bis ") + german.toString(in.last, QStringLiteral("dddd, dd.MM.yyyy"));

    QByteArray page;
    page += "<HTML>\r\n<HEAD>\r\n<TITLE>" + Escaped(heading) + "</TITLE>\r\n";
    // The charset must agree with the bytes that Escaped and the literals produce, or umlauts show
    // wrongly in the browser.
    page += "<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">\r\n";
    page += "<style type=\"text/css\">\r\nbody {font-family:Verdana}\r\ntable {font-size:10pt}\r\n"
            "h2 {font-size:13pt; margin-top:14px}\r\n</style></head>\r\n";
    page += "<body bgcolor=#F9F9E6>\r\n";
    page += "<h1>Vandrello Restaurant - " + Escaped(heading) + "</h1>\r\n";
    page += "<p><b>" + Escaped(span) + "</b><br>Erstellt am "
        + Escaped(german.toString(in.now, QStringLiteral("dd.MM.yyyy HH:mm"))) + " von "
        + Escaped(in.applicationTitle) + "</p>\r\n";
    page += "<h2>Zusammenfassung</h2>\r\n";
    page += ReportBlocks::SummaryTable(s.overall, in.targetMs);
    page += ReportBlocks::LeftOutNote(s.overall, in.conspicuousShare);
    // A span without cars still gets its full page, with this sentence added.
    if (s.overall.finishedCars == 0) {
        page += "<p><b>In diesem Zeitraum wurden keine Fahrzeuge gemessen.</b></p>\r\n";
    }
    page += rankingBlock(ranked, in.shifts);

    // Every day of the span, a day without cars too: a closed day is a fact of the week.
    page += "<h2>Tage (Gesamtzeit)</h2>\r\n" + ReportBlocks::FiguresTableHead("Tag");
    // Walks the calendar and s.days side by side, which needs s.days in ascending order. With
    // figures for Monday and Wednesday only, next stays on Wednesday while Tuesday is written from
    // the empty figures.
    size_t next = 0;
    for (QDate day = in.first; day <= in.last; day = day.addDays(1)) {
        while (next < s.days.size() && s.days[next].day < day) {
            ++next;
        }
        const GroupFigures none;
        const GroupFigures &figures
            = next < s.days.size() && s.days[next].day == day ? s.days[next].figures : none;
        page += ReportBlocks::FiguresRow(
            german.toString(day, QStringLiteral("ddd dd.MM.yyyy")), figures, Measure::Total);
    }
    page += "</table>\r\n";
    page += "<h2>Schichten (Gesamtzeit)</h2>\r\n" + ReportBlocks::FiguresTableHead("Schicht");
    // The index reads both the configured shifts and the summary's figures, so the shorter of the
    // two ends the loop. The dayparts below are bounded the same way.
    for (int i = 0; i < in.shifts.size() && i < int(s.shifts.size()); ++i) {
        page += ReportBlocks::FiguresRow(in.shifts.label(i), s.shifts[size_t(i)], Measure::Total);
    }
    page += "</table>\r\n";
    // The dayparts, the durations and the chart on the next page when printed, the days and
    // shifts on the first (a month's days run over to the second).
    page += "<h2 style=\"page-break-before:always\">Tageszeiten (Gesamtzeit)</h2>\r\n"
        + ReportBlocks::FiguresTableHead("Tageszeit");
    for (int i = 0; i < in.dayparts.size() && i < int(s.dayparts.size()); ++i) {
        page += ReportBlocks::FiguresRow(
            in.dayparts.label(i), s.dayparts[size_t(i)], Measure::Total);
    }
    page += "</table>\r\n";
    page += "<h2>Zeiten</h2>\r\n" + ReportBlocks::FiguresTableHead("Zeit");
    for (Measure m : { Measure::Time1, Measure::Time2, Measure::Total }) {
        page += ReportBlocks::FiguresRow(MeasureName(m), s.overall, m);
    }
    page += "</table>\r\n";
    const QByteArray chart = ReportBlocks::HourChartSvg(s);
    // The chart is empty when no hour had cars, and its heading is then left out too.
    if (!chart.isEmpty()) {
        page += "<h2>Pro Stunde</h2>\r\n" + chart;
    }
    page += "</body></html>\r\n";
    return page;
}

ReportFiles WritePeriodReport(
    const OutputFolder &folder, const std::vector<CarTimes> &cars, const PeriodReportInputs &inputs)
{
    // The name becomes the base of both file names, while the title goes into the PDF's
    // properties.
    return ReportBlocks::WritePageAndPdf(folder, PeriodReportName(inputs),
        PeriodReportHtml(cars, inputs), title(inputs), inputs.applicationTitle);
}
