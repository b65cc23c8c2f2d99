#include "dailyreport.h"

#include "core/timebase.h"
#include "reportblocks.h"
#include "stats/figurestable.h"
#include "stats/statistics.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>


using namespace Statistics;
using ReportBlocks::Escaped;

namespace {

QByteArray durationCell(const DurationFigures &f, qint64 ms)
{
    return "<td>" + Escaped(FiguresTable::DurationCell(f, ms));
}

QByteArray figuresRow(const QString &label, const GroupFigures &g, Measure measure)
{
    const DurationFigures &f = g.of(measure);
    return "<tr align=right><td align=left>" + Escaped(label) + "<td>"
        + QByteArray::number(g.finishedCars) + "<td>"
        + (g.hasTarget(measure) ? Escaped(ShareText(g.shareWithinTarget(measure)))
                                : QByteArray("&nbsp;"))
        + durationCell(f, f.meanMs) + durationCell(f, f.medianMs) + durationCell(f, f.p90Ms)
        + durationCell(f, f.longestMs) + "</tr>\r\n";
}

// The dayparts and hours that left cars out, each with how many and why; nothing when none did.
// A table of its own: the figures' tables keep the width a printed page has room for.
QByteArray leftOutTable(const Summary &s, const Dayparts &dayparts)
{
    QByteArray rows;
    const auto row = [&rows](const QString &label, const GroupFigures &g) {
        if (g.leftOut.total() == 0) {
            return;
        }
        rows += "<tr align=right><td align=left>" + Escaped(label) + "<td>"
            + QByteArray::number(g.leftOut.total());
        for (int r = 0; r < FigureRules::kLeftOutReasons; ++r) {
            rows += "<td>" + QByteArray::number(g.leftOut.of(FigureRules::LeftOutReason(r)));
        }
        rows += "</tr>\r\n";
    };
    for (int i = 0; i < dayparts.size() && i < int(s.dayparts.size()); ++i) {
        row(dayparts.parts()[size_t(i)].name + QLatin1Char(' ') + dayparts.rangeText(i),
            s.dayparts[size_t(i)]);
    }
    for (int h = 0; h < kHoursPerDay; ++h) {
        row(FiguresTable::HourLabel(h), s.hours[size_t(h)]);
    }
    if (rows.isEmpty()) {
        return rows;
    }
    QByteArray head = "<h2>Nicht gez\xe4hlt</h2>\r\n<table width=100% cellpadding=4 border=1 "
                      "style=\"BORDER-COLLAPSE: collapse; margin:6px 0\" bgcolor=#FFFFFF "
                      "borderColor=#E0E0E0>\r\n<tr bgcolor=#91B5FF><th align=left>Zeitraum"
                      "<th>Fahrzeuge";
    for (int r = 0; r < FigureRules::kLeftOutReasons; ++r) {
        head += "<th>" + Escaped(LeftOutReasonText(FigureRules::LeftOutReason(r)));
    }
    return head + "</tr>\r\n" + rows + "</table>\r\n";
}

QByteArray figuresTableHead(const char *first)
{
    return QByteArray("<table width=100% cellpadding=4 border=1 style=\"BORDER-COLLAPSE: collapse; "
                      "margin:6px 0\" bgcolor=#FFFFFF borderColor=#E0E0E0>\r\n"
                      "<tr bgcolor=#91B5FF><th align=left>")
        + first
        + "<th>Fahrzeuge<th>Anteil im Ziel<th>Durchschnitt<th>Median<th>90. Perzentil<th>L\xe4ngste"
          "</tr>\r\n";
}

} // namespace

QByteArray DailyReportHtml(const std::vector<CarRecord> &cars, const DailyReportInputs &in)
{
    const Summary s = Summarize(TimesOf(cars), in.dayparts, in.targetMs);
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
    const QByteArray chart = ReportBlocks::HourChartSvg(s);
    page += chart.isEmpty() ? QByteArray("<p>An diesem Tag wurden keine Fahrzeuge gemessen.</p>\r\n")
                            : chart;
    page += "<h2>Zeiten</h2>\r\n" + figuresTableHead("Zeit");
    for (Measure m : { Measure::Time1, Measure::Time2, Measure::Total }) {
        page += figuresRow(MeasureName(m), s.overall, m);
    }
    page += "</table>\r\n";
    page += "<h2>Tageszeiten (Gesamtzeit)</h2>\r\n" + figuresTableHead("Tageszeit");
    for (int i = 0; i < in.dayparts.size() && i < int(s.dayparts.size()); ++i) {
        page += figuresRow(in.dayparts.label(i), s.dayparts[size_t(i)], Measure::Total);
    }
    page += "</table>\r\n";
    // A page of its own when printed: a day's hours fit on one, and the table's head is never
    // left alone at the foot of the first.
    page += "<h2 style=\"page-break-before:always\">Stunden (Gesamtzeit)</h2>\r\n"
        + figuresTableHead("Stunde");
    const HourRange hours = HoursWithCars(s.hours);
    for (int h = hours.first; h <= hours.last; ++h) {
        page += figuresRow(FiguresTable::HourLabel(h), s.hours[size_t(h)], Measure::Total);
    }
    page += "</table>\r\n";
    page += leftOutTable(s, in.dayparts);
    page += "</body></html>\r\n";
    return page;
}

namespace {

// A new file in the folder holding the bytes; empty and the reason in *error when it fails.
QString writeNewFile(const OutputFolder &folder, const QString &name, const QByteArray &bytes,
    QString *error)
{
    QFile file;
    const QString path = folder.createFile(name, &file, error);
    if (path.isEmpty()) {
        return QString();
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        file.close();
        QFile::remove(path);
        return QString();
    }
    file.close();
    return path;
}

} // namespace

DailyReportFiles WriteDailyReport(const OutputFolder &folder, const std::vector<CarRecord> &cars,
    const DailyReportInputs &inputs)
{
    DailyReportFiles files;
    const QByteArray page = DailyReportHtml(cars, inputs);
    const QString base = QStringLiteral("Tagesbericht-") + DateStamp(inputs.day);
    QString error;
    files.webPage = writeNewFile(folder, base + QStringLiteral(".html"), page, &error);

    // The PDF is made in memory and written like the page, so it is never left half written.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Tagesbericht ") + DateStamp(inputs.day));
        writer.setCreator(inputs.applicationTitle);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The text document keeps a margin of its own when it prints.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setResolution(300);
        QTextDocument document;
        ReportBlocks::LoadForPrint(document, page);
        document.print(&writer);
    }
    if (!files.webPage.isEmpty()) {
        files.pdf = writeNewFile(folder, base + QStringLiteral(".pdf"), pdf, &error);
    }
    if (files.webPage.isEmpty() || files.pdf.isEmpty()) {
        files.error = OutputNotCreatedMessage(folder.path(), error);
    }
    return files;
}
