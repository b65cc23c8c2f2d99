#include "htmlreport.h"

#include "core/timebase.h"
#include "reportblocks.h"
#include "stats/carsource.h"
#include "stats/dayparts.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

QByteArray escaped(const QString &text)
{
    return ReportBlocks::Escaped(text);
}

// The summary of the protocol's cars, the chart per hour and the marks of the red rows: added
// before the protocol's table, whose bytes stay as they are.
QByteArray statisticsBlocks(const ProtocolTable &table, const ReportInputs &in)
{
    const qint64 targetMs = qint64(ParseDuration(table.targetCaption())) * 1000;
    const Statistics::Summary summary = Statistics::Summarize(
        TimesFromProtocol(table, in.now.date()), Dayparts::Defaults(), targetMs);
    std::vector<int> red;
    for (int r = 1; r < table.rowCountWithHeader(); ++r) {
        if (table.rowIsRed(r)) {
            red.push_back(r);
        }
    }
    return "<div id=statistics style=\"color:#000000\">\r\n"
        + ReportBlocks::SummaryTable(summary.overall, targetMs)
        + ReportBlocks::HourChartSvg(summary) + "</div>\r\n" + ReportBlocks::RowMarkStyle(red);
}

QByteArray cellText(QString text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        text[comma] = QLatin1Char('.');
    }
    return text.isEmpty() ? QByteArray("&nbsp;") : escaped(text);
}

} // namespace

QByteArray HtmlReportBytes(const ProtocolTable &table, const ReportInputs &in)
{
    const QByteArray title = escaped(in.applicationTitle);
    const ReportBranding &b = in.branding;
    QByteArray page;
    page.reserve(2048 + qsizetype(table.rowCountWithHeader()) * 120);
    page += "<HTML>\r\n<HEAD>\r\n";
    page += "<!--" + escaped(b.makerComment) + " -->\r\n";
    page += "<TITLE>" + title + "</TITLE>\r\n";
    page += "<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">\r\n";
    page += "<META name=keywords content=\"" + title + "\">\r\n";
    page += "<META name=description content=\"" + escaped(b.description) + "\">\r\n";
    page += "<META name=\"Webdesign\" content=\"" + escaped(b.webDesigner) + "\">\r\n";
    page += "<style type=\"text/css\">\r\n";
    page += "<!--\r\n";
    page += "body {font-family:Verdana;\r\n";
    page += "scrollbar-track-color:#F9F9E6;\r\n";
    page += "scrollbar-face-color:#B0A786}\r\n";
    page += "table {font-size:10pt}\r\n";
    page += "a:hover{text-decoration:none; background-color:#E2E6CB}\r\n";
    page += "-->\r\n";
    page += "</style></head>\r\n";
    page += "<body bgcolor=#F9F9E6>\r\n";
    page += "<div style=\"width:100%; color:#A37E4E; filter:Glow(color=0, strength=6)\">\r\n";
    page += "<h1>Vandrello Restaurant</h1>\r\n";
    const QString stamp = in.locale.toString(in.now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + ClockTimeText(in.now.time(), in.locale);
    page += "<b>" + escaped(stamp) + "</b>" + "\r\n";
    page += statisticsBlocks(table, in);
    page += "</div><b>" + QByteArray("\r\n");
    page += "</b><br><table style=\"BORDER-COLLAPSE: collapse\" bgcolor=#FFFFFF "
            "borderColor=#E0E0E0 border=1 cellpadding=4 width=100%>\r\n";
    page += "<colgroup valign=top> <col align=right> <col> <col> <col> <col align=right> "
            "<col align=right> <col align=right> <col align=right></colgroup>\r\n";
    page += "<thead align=left bgcolor=#91B5FF>\r\n";
    page += "<tr>\r\n";
    static const char *const kHeaderPrefixes[]
        = { "<th width=10%>", "<th width=14%>", "<th width=14%>", "<th width=14%>",
              "<th width=14% nowrap>", "<th width=14% nowrap>", "<th width=14%>" };
    for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
        page += kHeaderPrefixes[c] + escaped(table.cell(c, 0)) + "\r\n";
    }
    page += "</tr></thead>\r\n";
    for (int r = 1; r < table.rowCountWithHeader(); ++r) {
        page += "<tr>";
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            page += "<td>" + cellText(table.cell(c, r));
        }
        page += "</tr>\r\n";
    }
    page += "</table><P align=right>Insgesamt: <B>" + QByteArray::number(in.finishedCars)
        + "</B><br>" + escaped(in.averageToolTip) + ":<B> " + escaped(in.averageCaption)
        + "</B><br></P><FONT face=Arial size=4><B>\r\n";
    page += "<P align=right><a style=\"cursor:help\" href=\"" + escaped(b.makerUrl) + "\" title=\""
        + title + "\"><FONT color=#FF0000>" + escaped(b.brandFirst) + "<FONT color=#009900>"
        + escaped(b.brandSecond) + "<FONT color=#999999>" + escaped(b.brandSuffix)
        + "</a><FONT color=#666600 size=3>&nbsp;" + escaped(b.companyWord) + "</P>\r\n";
    page += "</body></html>\r\n";
    return page;
}

SaveOutcome WriteHtmlReport(
    const QString &fileName, const ProtocolTable &table, const ReportInputs &inputs)
{
    QSaveFile file(fileName);
    if (auto failed = OpenReplacing(file)) {
        return *failed;
    }
    return FinishReplacing(file, HtmlReportBytes(table, inputs));
}

QString ReportNotCreatedMessage(const QString &fileName)
{
    return QStringLiteral("Löschen Sie die alte Webseite oder speichern Sie diese unter einem "
                          "anderen Namen: ")
        + fileName;
}
