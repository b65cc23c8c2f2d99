/*
 * Turns a finished ChainReport into an HTML page and a workbook of five sheets, and saves the pair
 * under matching names. For each file writeChainReport first reserves a free name by creating it
 * empty, then fills it: the page from the string chainReportHtml builds, the workbook through
 * writeChainWorkbook. The page gets ready-made, escaped German text, while the workbook gets plain
 * numbers with formats, so that it can be calculated with. In both, heads and values are written
 * by separate helpers that agree only by column order, so a new figure has to be added to each of
 * them.
 */
#include "chainreportwriter.h"

#include "stats/statistics.h"
#include "xlsx/xlsxworkbook.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QLocale kGerman(QLocale::German, QLocale::Germany);

// Minutes and seconds, rounded to the second, as the protocol shows its times.
QString duration(double ms)
{
    // Rounding comes before the split, so the seconds never show as 60: 119700 ms is 120 s and
    // gives "2:00". Minutes do not roll over into hours; 3600000 ms gives "60:00".
    const qint64 seconds = qRound64(ms / 1000.0);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Takes a fraction, not a percentage: 0.825 becomes "82,5 %", with the German decimal comma
// whatever the system's locale.
QString share(double fraction)
{
    return kGerman.toString(fraction * 100.0, 'f', 1) + QStringLiteral(" %");
}

// Fills the first five columns of kFigureHeads, in that order; leftOutCell supplies the sixth.
// Both branches must give five cells, or the rest of the row shifts.
QString figureCells(const CarFigures &f)
{
    if (f.count == 0) {
        // A group whose every car was left out has no times to tell.
        return QStringLiteral("<td>0</td><td>–</td><td>–</td><td>–</td><td>–</td>");
    }
    return QStringLiteral("<td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>")
        .arg(f.count)
        .arg(duration(f.meanMs), duration(f.medianMs), duration(double(f.p90Ms)),
            share(f.withinTarget));
}

// "3 (2 unplausibel, 1 entfernt)", or "0".
QString leftOutCell(const FigureRules::LeftOutCounts &leftOut)
{
    const int n = leftOut.total();
    return n == 0 ? QStringLiteral("<td>0</td>")
                  : QStringLiteral("<td class=\"name\">%1 (%2)</td>")
                        .arg(n)
                        .arg(escaped(Statistics::LeftOutText(leftOut)));
}

// UTF-8.
const char kFigureHeads[]
    = "<th>Fahrzeuge</th><th>Mittel</th><th>Median</th><th>90 %</th><th>Anteil im Ziel</th>"
      "<th>Nicht gezählt</th>";

// "Fehlmessung", or "Sonstiges: " and the user's own words.
QString removalText(const RemovalFigures &removal)
{
    const QString reason = Statistics::RemovalReasonText(removal.reason);
    return removal.note.isEmpty() ? reason : reason + QStringLiteral(": ") + removal.note;
}

// A single day is shown as one date, "01.12.2026"; otherwise both ends are shown.
QString rangeText(const ChainReport &report)
{
    const QString from = report.from.toString(QStringLiteral("dd.MM.yyyy"));
    return report.from == report.to
        ? from
        : from + QStringLiteral(" – ") + report.to.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// Builds the whole page in memory. The ranking, lanes and hours tables appear even when they have
// no rows; the removals table and the closing note about an empty range depend on the data. The
// hours of each single site are left to the workbook.
QString chainReportHtml(const ChainReport &report)
{
    QString html;
    const QString title = QStringLiteral("Filialvergleich ") + rangeText(report);
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<title>%1</title>\n<style>\n"
                           "body { font-family: sans-serif; margin: 2em; }\n"
                           "table { border-collapse: collapse; margin-bottom: 2em; }\n"
                           "th, td { border: 1px solid #999; padding: 0.2em 0.6em; }\n"
                           "td { text-align: right; } td.name { text-align: left; }\n"
                           "tr.conspicuous td { color: #C00000; }\n"
                           "</style>\n</head>\n<body>\n<h1>%1</h1>\n")
                .arg(escaped(title));
    html += QStringLiteral("<p>Dauer vom Bestellen bis zur Ausfahrt. Median: mittlerer Wert; "
                           "90 %: neun von zehn Fahrzeugen waren schneller oder gleich schnell "
                           "(Rang-Methode).</p>\n");
    html += QStringLiteral(
        "<p>Nicht gezählt: Fahrzeuge, die die Filiale aus ihren Zahlen lässt (unplausibel, ohne "
        "Bedienung, vorgezogen, entfernt). Eine Filiale ist auffällig, wenn mehr als %1 ihrer "
        "Fahrzeuge nicht gezählt sind. Die Rangliste ordnet nach dem Anteil im Ziel, dann nach "
        "dem Mittel; auffällige Filialen stehen hinter allen anderen, denn ihre Zeiten beruhen "
        "auf zu wenigen ihrer Fahrzeuge.</p>\n")
                .arg(share(report.conspicuousShare));

    html += QStringLiteral("<h2>Rangliste der Filialen</h2>\n<table id=\"ranking\">\n"
                           "<tr><th>Rang</th><th>Filiale</th>%1<th>Anteil nicht gezählt</th>"
                           "<th></th></tr>\n")
                .arg(QString::fromUtf8(kFigureHeads));
    // Order, rank and the conspicuous mark are taken from the report as they are. The rule spelled
    // out in the paragraph above is only text, so it has to be changed together with the way the
    // report is ranked.
    for (const SiteFigures &s : report.ranking) {
        // The class and the rank go in first, as neither can contain a marker. The site name and
        // the cells then share one arg() call, which replaces its markers in a single pass, so a
        // site called "A %5" is shown as it is and not filled in.
        html += QStringLiteral("<tr%1><td>%2</td><td class=\"name\">%3</td>%4%5<td>%6</td>"
                               "<td class=\"name\">%7</td></tr>\n")
                    .arg(s.conspicuous ? QStringLiteral(" class=\"conspicuous\"") : QString())
                    .arg(s.rank)
                    .arg(escaped(s.site), figureCells(s.figures), leftOutCell(s.leftOut),
                        share(s.leftOut.share(s.figures.count)),
                        s.conspicuous ? escaped(Statistics::ConspicuousText()) : QString());
    }
    html += QStringLiteral("</table>\n");

    html += QStringLiteral("<h2>Filialen und Linien</h2>\n<table id=\"lanes\">\n"
                           "<tr><th>Filiale</th><th>Linie</th>%1</tr>\n")
                .arg(QString::fromUtf8(kFigureHeads));
    for (const LaneFigures &l : report.lanes) {
        html += QStringLiteral(
            "<tr><td class=\"name\">%1</td><td class=\"name\">%2</td>%3%4</tr>\n")
                    .arg(escaped(l.site), escaped(l.lane), figureCells(l.figures),
                        leftOutCell(l.leftOut));
    }
    html += QStringLiteral("</table>\n");

    html += QStringLiteral("<h2>Alle Filialen nach Stunden</h2>\n<table id=\"hours\">\n"
                           "<tr><th>Stunde</th>%1</tr>\n")
                .arg(QString::fromUtf8(kFigureHeads));
    for (const HourFigures &h : report.hours) {
        // An hour stands for the span up to the next one: 8 gives "8–9 Uhr" and 23 gives "23–24
        // Uhr".
        html += QStringLiteral("<tr><td>%1–%2 Uhr</td>%3%4</tr>\n")
                    .arg(h.hour)
                    .arg(h.hour + 1)
                    .arg(figureCells(h.figures), leftOutCell(h.leftOut));
    }
    html += QStringLiteral("</table>\n");

    if (!report.removals.isEmpty()) {
        html += QStringLiteral("<h2>Entfernte Fahrzeuge nach Grund</h2>\n<table id=\"removals\">\n"
                               "<tr><th>Filiale</th><th>Grund</th><th>Fahrzeuge</th></tr>\n");
        for (const RemovalFigures &r : report.removals) {
            html += QStringLiteral(
                "<tr><td class=\"name\">%1</td><td class=\"name\">%2</td><td>%3</td></tr>\n")
                        .arg(escaped(r.site), escaped(removalText(r)), QString::number(r.cars));
        }
        html += QStringLiteral("</table>\n");
    }
    if (report.lanes.isEmpty()) {
        html += QStringLiteral("<p>Keine Fahrzeuge in diesem Zeitraum.</p>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

namespace {

struct WorkbookFormats
{
    XlsxFormat bold;
    XlsxFormat seconds;
    XlsxFormat percent;
};

// Writes five columns starting at col, in the order of figureHeads in writeHeads; kFigureColumns
// must match that count. Times go in as seconds, so 92500 ms is stored as 92.5, and the share
// stays a fraction that the percent format displays, 0.825 as 82.5%.
void writeFigures(
    XlsxSheet &sheet, int row, int col, const CarFigures &f, const WorkbookFormats &formats)
{
    sheet.writeNumber(row, col, double(f.count));
    sheet.writeNumber(row, col + 1, f.meanMs / 1000.0, formats.seconds);
    sheet.writeNumber(row, col + 2, f.medianMs / 1000.0, formats.seconds);
    sheet.writeNumber(row, col + 3, double(f.p90Ms) / 1000.0, formats.seconds);
    sheet.writeNumber(row, col + 4, f.withinTarget, formats.percent);
}

// The left-out cars in all, then by reason, in their order.
void writeLeftOut(XlsxSheet &sheet, int row, int col, const FigureRules::LeftOutCounts &leftOut)
{
    sheet.writeNumber(row, col, double(leftOut.total()));
    // The index is cast to the reason, so the reasons must be numbered from 0 without gaps.
    // leftOutHeads() runs the same loop, which keeps each count under its own head.
    for (int r = 0; r < FigureRules::kLeftOutReasons; ++r) {
        sheet.writeNumber(row, col + 1 + r, double(leftOut.of(FigureRules::LeftOutReason(r))));
    }
}

QStringList leftOutHeads()
{
    QStringList heads { QStringLiteral("Nicht gezählt") };
    for (int r = 0; r < FigureRules::kLeftOutReasons; ++r) {
        heads << Statistics::LeftOutReasonText(FigureRules::LeftOutReason(r));
    }
    return heads;
}

// Fills row 0, which is why the rows of data start at 1. The columns are the sheet's own heads,
// the five figures, the left-out total with its reasons, then whatever stands in after.
void writeHeads(XlsxSheet &sheet, const QStringList &heads, const WorkbookFormats &formats,
    const QStringList &after = {})
{
    static const QStringList figureHeads = QStringList { QStringLiteral("Fahrzeuge"),
        QStringLiteral("Mittel (s)"), QStringLiteral("Median (s)"), QStringLiteral("90 % (s)"),
        QStringLiteral("Anteil im Ziel") } + leftOutHeads();
    const QStringList all = heads + figureHeads + after;
    for (int i = 0; i < all.size(); ++i) {
        sheet.writeText(0, i, all[i], formats.bold);
        sheet.setColumnWidth(i, i, i < heads.size() ? 24 : 12);
    }
}

} // namespace

bool writeChainWorkbook(const ChainReport &report, const QString &path, QString *error)
{
    XlsxWorkbook book(path, XlsxWorkbook::Rows::AnyOrder);
    if (!book.isOpen()) {
        if (error) {
            *error = QStringLiteral("cannot create %1").arg(path);
        }
        return false;
    }
    WorkbookFormats formats;
    formats.bold = book.addFormat({ true, false, QString() });
    // Format codes are stored with a point in the workbook; the spreadsheet program shows the
    // reader's own decimal sign.
    formats.seconds = book.addFormat({ false, false, QStringLiteral("0.0") });
    formats.percent = book.addFormat({ false, false, QStringLiteral("0.0%") });

    // Figures in columns 2 to 6 (1 to 5 for the chain's hours), the left-out cars after them.
    constexpr int kFigureColumns = 5;
    XlsxSheet ranking = book.addSheet(QStringLiteral("Rangliste"));
    writeHeads(ranking, { QStringLiteral("Rang"), QStringLiteral("Filiale") }, formats,
        { QStringLiteral("Anteil nicht gezählt"), Statistics::ConspicuousText() });
    int row = 1;
    for (const SiteFigures &s : report.ranking) {
        ranking.writeNumber(row, 0, s.rank);
        ranking.writeText(row, 1, s.site);
        writeFigures(ranking, row, 2, s.figures, formats);
        writeLeftOut(ranking, row, 2 + kFigureColumns, s.leftOut);
        // Columns 0 and 1 hold rank and site, 2 to 6 the figures, 7 the left-out total and 8
        // onwards the reasons, so the first free column is 8 + kLeftOutReasons. The two extra
        // heads passed to writeHeads land there.
        const int after = 2 + kFigureColumns + 1 + FigureRules::kLeftOutReasons;
        ranking.writeNumber(row, after, s.leftOut.share(s.figures.count), formats.percent);
        if (s.conspicuous) {
            ranking.writeText(row, after + 1, Statistics::ConspicuousText());
        }
        ++row;
    }

    XlsxSheet lanes = book.addSheet(QStringLiteral("Linien"));
    writeHeads(lanes, { QStringLiteral("Filiale"), QStringLiteral("Linie") }, formats);
    row = 1;
    for (const LaneFigures &l : report.lanes) {
        lanes.writeText(row, 0, l.site);
        lanes.writeText(row, 1, l.lane);
        writeFigures(lanes, row, 2, l.figures, formats);
        // The row moves on in the last call of the loop body; a call added after it would write
        // into the next row.
        writeLeftOut(lanes, row++, 2 + kFigureColumns, l.leftOut);
    }

    XlsxSheet hours = book.addSheet(QStringLiteral("Stunden"));
    writeHeads(hours, { QStringLiteral("Stunde") }, formats);
    row = 1;
    for (const HourFigures &h : report.hours) {
        hours.writeNumber(row, 0, h.hour);
        // The figures start at 1 because this sheet has a single head of its own; the column must
        // equal the number of heads passed to writeHeads.
        writeFigures(hours, row, 1, h.figures, formats);
        writeLeftOut(hours, row++, 1 + kFigureColumns, h.leftOut);
    }

    XlsxSheet siteHours = book.addSheet(QStringLiteral("Filialen je Stunde"));
    writeHeads(siteHours, { QStringLiteral("Filiale"), QStringLiteral("Stunde") }, formats);
    row = 1;
    for (const HourFigures &h : report.siteHours) {
        siteHours.writeText(row, 0, h.site);
        siteHours.writeNumber(row, 1, h.hour);
        writeFigures(siteHours, row, 2, h.figures, formats);
        writeLeftOut(siteHours, row++, 2 + kFigureColumns, h.leftOut);
    }

    // Has no figure columns, so it writes its heads itself. Unlike the table on the page, the
    // sheet is there even without removals.
    XlsxSheet removals = book.addSheet(QStringLiteral("Entfernt"));
    const QStringList removalHeads { QStringLiteral("Filiale"), QStringLiteral("Grund"),
        QStringLiteral("Fahrzeuge") };
    for (int i = 0; i < removalHeads.size(); ++i) {
        removals.writeText(0, i, removalHeads[i], formats.bold);
        removals.setColumnWidth(i, i, i < 2 ? 32 : 12);
    }
    row = 1;
    for (const RemovalFigures &r : report.removals) {
        removals.writeText(row, 0, r.site);
        removals.writeText(row, 1, removalText(r));
        removals.writeNumber(row++, 2, double(r.cars));
    }

    // The results of the writes above are not looked at, so this is the one place after opening
    // where a failure shows.
    if (book.close() != XlsxWorkbook::Problem::None) {
        if (error) {
            *error = book.closeError();
        }
        return false;
    }
    return true;
}

namespace {

// Creates a new file readable by this user only, under the first free name.
QString createExclusively(
    const QString &folder, const QString &base, const QString &suffix, QString *error)
{
    // Tries base.html, then base_2.html, up to base_999.html. O_EXCL makes the check and the
    // creation one step, so two programs writing at the same time cannot get the same name. An
    // empty result means failure.
    for (int n = 1; n < 1000; ++n) {
        const QString name
            = n == 1 ? base + suffix : QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix);
        const QString path = QDir(folder).filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try; a missing permission or a full disk would fail
        // the same way under the next number.
        if (errno != EEXIST) {
            if (error) {
                *error = QStringLiteral("%1: %2").arg(
                    path, QString::fromLocal8Bit(std::strerror(errno)));
            }
            return QString();
        }
    }
    if (error) {
        *error = QStringLiteral("no free file name in %1").arg(folder);
    }
    return QString();
}

} // namespace

bool writeChainReport(
    const ChainReport &report, const QString &folder, QStringList *written, QString *error)
{
    if (!QDir().mkpath(folder)) {
        if (error) {
            *error = QStringLiteral("cannot create %1").arg(folder);
        }
        return false;
    }
    const QString base
        = QStringLiteral("Filialvergleich_%1_%2")
              .arg(report.from.toString(Qt::ISODate), report.to.toString(Qt::ISODate));
    const QString page = createExclusively(folder, base, QStringLiteral(".html"), error);
    if (page.isEmpty()) {
        return false;
    }
    QFile file(page);
    // Reopens the empty file just created, which keeps its permissions. write() may only fill the
    // buffer, so flush() is needed for a full disk to show up here and not go unnoticed in
    // close().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(chainReportHtml(report).toUtf8()) < 0 || !file.flush()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    file.close();
    // The number is looked for anew, so the two names can differ: if only the .html of this range
    // exists already, the page gets _2 and the workbook gets none.
    const QString book = createExclusively(folder, base, QStringLiteral(".xlsx"), error);
    if (book.isEmpty() || !writeChainWorkbook(report, book, error)) {
        return false;
    }
    // Set only when both files are complete; after a failure the caller's list is as it was.
    if (written) {
        *written = QStringList { page, book };
    }
    return true;
}
