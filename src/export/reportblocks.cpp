/*
 * Makes the HTML pieces that reports share and turns a finished page into a web page and a PDF.
 * Callers join the pieces as Latin-1 bytes; FiguresTableHead opens a table that the caller closes
 * after its FiguresRow calls. OverRows packs the numbers of marked rows into a script line, from
 * which the browser colours the page's last table. QTextDocument neither runs scripts nor draws
 * inline SVG, so LoadForPrint reads that line back through FromPage, colours the rows itself and
 * swaps each chart for an image. WritePageAndPdf ties this together, printing the same page bytes
 * it has just saved.
 */
#include "reportblocks.h"

#include "core/timebase.h"
#include "stats/figurestable.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

using namespace Statistics;

namespace ReportBlocks {

// Characters below 0x100 stay single Latin-1 bytes, except the four that HTML reserves. Others
// become numeric references, so the euro sign gives "&#8364;" and no character is lost to the
// page's charset.
QByteArray Escaped(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t u = text.at(i).unicode();
        switch (u) {
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '&':
            out += "&amp;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        default:
            break;
        }
        if (u < 0x100) {
            out += char(u);
            continue;
        }
        char32_t code = u;
        // A character beyond 0xFFFF arrives as two UTF-16 units and needs one reference: D83D DE00
        // becomes "&#128512;". The extra step of i keeps the second unit from being written again.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        out += "&#" + QByteArray::number(uint(code)) + ';';
    }
    return out;
}

namespace {

// Without a car there is no mean or median, so the cell stays blank instead of showing a zero
// time.
QByteArray durationText(const DurationFigures &f, qint64 ms)
{
    return f.count == 0 ? QByteArray("&nbsp;") : FormatDuration(DurationMs(ms)).toLatin1();
}

// Gives a decimal point whatever the locale, as SVG coordinates need; a German comma would
// separate two numbers.
QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 1);
}

} // namespace

QByteArray SummaryTable(const GroupFigures &figures, qint64 targetMs)
{
    const DurationFigures &total = figures.of(Measure::Total);
    QByteArray out;
    out += "<table id=summary cellpadding=4 border=1 style=\"BORDER-COLLAPSE: collapse; "
           "color:#000000; background-color:#FFFFFF; margin:6px 0\" borderColor=#E0E0E0>\r\n";
    out += "<tr bgcolor=#91B5FF><th>Ziel<th>Fahrzeuge<th>Durchschnitt<th>Median"
           "<th>90. Perzentil<th>Anteil im Ziel</tr>\r\n";
    out += "<tr align=right><td>" + FormatDuration(DurationMs(targetMs)).toLatin1() + "<td>"
        + QByteArray::number(figures.finishedCars) + "<td>" + durationText(total, total.meanMs)
        + "<td>" + durationText(total, total.medianMs) + "<td>" + durationText(total, total.p90Ms)
        + "<td>"
        + (figures.finishedCars == 0 ? QByteArray("&nbsp;")
                                     : Escaped(ShareText(figures.shareWithinTarget())))
        + "</tr>\r\n";
    out += "</table>\r\n";
    return out;
}

// The seven columns must stay in step with the cells that FiguresRow writes.
QByteArray FiguresTableHead(const char *first)
{
    return QByteArray("<table width=100% cellpadding=4 border=1 style=\"BORDER-COLLAPSE: collapse; "
                      "margin:6px 0\" bgcolor=#FFFFFF borderColor=#E0E0E0>\r\n"
                      "<tr bgcolor=#91B5FF><th align=left>")
        + first
        + "<th>Fahrzeuge<th>Anteil im Ziel<th>Durchschnitt<th>Median<th>90. Perzentil<th>L\xe4ngste"
          "</tr>\r\n";
}

QByteArray FiguresRow(const QString &label, const GroupFigures &g, Measure measure)
{
    const DurationFigures &f = g.of(measure);
    const auto cell
        = [&f](qint64 ms) { return "<td>" + Escaped(FiguresTable::DurationCell(f, ms)); };
    // The count is the group's finished cars for whichever measure is asked. The share is filled
    // in only when the group has a target for that measure.
    return "<tr align=right><td align=left>" + Escaped(label) + "<td>"
        + QByteArray::number(g.finishedCars) + "<td>"
        + (g.hasTarget(measure) ? Escaped(ShareText(g.shareWithinTarget(measure)))
                                : QByteArray("&nbsp;"))
        + cell(f.meanMs) + cell(f.medianMs) + cell(f.p90Ms) + cell(f.longestMs) + "</tr>\r\n";
}

// Returns nothing when no car was left out, so callers can append the result without asking first.
QByteArray LeftOutNote(const GroupFigures &figures, double conspicuousShare)
{
    const int left = figures.leftOut.total();
    if (left == 0) {
        return QByteArray();
    }
    QByteArray out = "<p id=leftout>Nicht gez\xe4hlt: " + QByteArray::number(left)
        + (left == 1 ? " Fahrzeug (" : " Fahrzeuge (") + Escaped(LeftOutText(figures.leftOut))
        + ")";
    if (figures.isConspicuous(conspicuousShare)) {
        out += " &ndash; <b style=\"color:#C00000\">" + Escaped(ConspicuousText()) + "</b>";
    }
    return out + "</p>\r\n";
}

QByteArray HourChartSvg(const Summary &summary)
{
    const HourRange range = HoursWithCars(summary.hours);
    // A negative last hour means that no hour had cars, and there is no axis to draw.
    if (range.last < 0) {
        return QByteArray();
    }
    constexpr int kWidth = 720;
    constexpr int kHeight = 260;
    constexpr int kLeft = 50;
    // Room right of the plot for the target's label, where no bar's label can meet it.
    constexpr int kRight = 70;
    constexpr int kTop = 30;
    constexpr int kBottom = 40;
    const int hours = range.last - range.first + 1;
    const double slot = double(kWidth - kLeft - kRight) / hours;
    // Starting from the target keeps its line inside the plot even when all bars are lower.
    qint64 highest = summary.targetMs;
    for (int h = range.first; h <= range.last; ++h) {
        highest = std::max(highest, summary.hours[size_t(h)].of(Measure::Total).meanMs);
    }
    // Whole minutes on the axis, at least one above the highest bar or the target.
    const int minutes = int(highest / 60000) + 1;
    const double plot = kHeight - kTop - kBottom;
    // SVG's y grows downwards, so 0 ms lies at the bottom (220) and the top minute at 30. With a
    // three-minute axis, 150000 ms gives 220 - 190 * 150000 / 180000 = 61.7.
    const auto y = [&](qint64 ms) { return kTop + plot - plot * double(ms) / (minutes * 60000.0); };

    QByteArray svg;
    svg += "<svg id=\"hourchart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray::number(kWidth)
        + "\" height=\"" + QByteArray::number(kHeight) + "\" viewBox=\"0 0 "
        + QByteArray::number(kWidth) + ' ' + QByteArray::number(kHeight)
        + "\" font-family=\"Verdana, sans-serif\" font-size=\"11\">\r\n";
    svg += "<rect width=\"" + QByteArray::number(kWidth) + "\" height=\""
        + QByteArray::number(kHeight) + "\" fill=\"#FFFFFF\"/>\r\n";
    // The umlaut is a numeric reference because the chart is also read as XML for printing, and
    // XML doesn't know HTML's named ones.
    svg += "<text x=\"" + QByteArray::number(kLeft)
        + "\" y=\"16\" font-weight=\"bold\" fill=\"#000000\">Durchschnittliche Gesamtzeit pro "
          "Stunde (Minuten); rot: Anteil &#252;ber dem Ziel</text>\r\n";
    for (int m = 0; m <= minutes; ++m) {
        const QByteArray ly = number(y(m * 60000));
        svg += "<line x1=\"" + QByteArray::number(kLeft) + "\" y1=\"" + ly + "\" x2=\""
            + QByteArray::number(kWidth - kRight) + "\" y2=\"" + ly
            + "\" stroke=\"#E0E0E0\"/><text x=\"" + QByteArray::number(kLeft - 6) + "\" y=\""
            + number(y(m * 60000) + 4) + "\" text-anchor=\"end\" fill=\"#000000\">"
            + QByteArray::number(m) + "</text>\r\n";
    }
    // An hour without cars between two others keeps its slot and label but gets no bar, so the
    // time axis has no jumps.
    for (int h = range.first; h <= range.last; ++h) {
        const GroupFigures &g = summary.hours[size_t(h)];
        const qint64 mean = g.of(Measure::Total).meanMs;
        const double x = kLeft + slot * (h - range.first);
        const double center = x + slot / 2;
        // Twelve hours share 600 pixels in slots of 50 and get bars of 35. With five hours a slot
        // is 120 wide, and the cap holds the bar at 40.
        const double barWidth = std::min(slot * 0.7, 40.0);
        const double barX = center - barWidth / 2;
        if (g.finishedCars > 0) {
            svg += "<rect class=\"bar\" x=\"" + number(barX) + "\" y=\"" + number(y(mean))
                + "\" width=\"" + number(barWidth) + "\" height=\"" + number(y(0) - y(mean))
                + "\" fill=\"" + (WithinTarget(mean, summary.targetMs) ? "#5078C8" : "#DC2828")
                + "\"><title>" + QByteArray::number(h) + " Uhr: "
                + QByteArray::number(g.finishedCars)
                + (g.finishedCars == 1 ? " Fahrzeug, Durchschnitt " : " Fahrzeuge, Durchschnitt ")
                + FormatDuration(DurationMs(mean)).toLatin1() + "</title></rect>\r\n";
            // The label counts cars while the bar's colour judges the mean, so a blue bar can
            // still carry a percentage. A share of 0.875 within the target gives 13%.
            const int overPercent
                = int(std::lround(100.0 * (1.0 - g.shareWithinTarget())));
            svg += "<text x=\"" + number(center) + "\" y=\"" + number(y(mean) - 4)
                + "\" text-anchor=\"middle\" fill=\"#DC2828\">" + QByteArray::number(overPercent)
                + "%</text>\r\n";
        }
        svg += "<text x=\"" + number(center) + "\" y=\"" + number(y(0) + 16)
            + "\" text-anchor=\"middle\" fill=\"#000000\">" + QByteArray::number(h)
            + "</text>\r\n";
    }
    // The target comes after the bars because SVG paints in document order, and the dashed line
    // has to stay visible across them.
    const QByteArray ty = number(y(summary.targetMs));
    svg += "<line x1=\"" + QByteArray::number(kLeft) + "\" y1=\"" + ty + "\" x2=\""
        + QByteArray::number(kWidth - kRight) + "\" y2=\"" + ty
        + "\" stroke=\"#DC2828\" stroke-width=\"2\" stroke-dasharray=\"6,4\"/>\r\n";
    svg += "<text x=\"" + QByteArray::number(kWidth - kRight + 6) + "\" y=\""
        + number(y(summary.targetMs) + 4) + "\" text-anchor=\"start\" fill=\"#DC2828\">Ziel "
        + FormatDuration(DurationMs(summary.targetMs)).toLatin1() + "</text>\r\n";
    svg += "<text x=\"" + number(kLeft + (kWidth - kLeft - kRight) / 2.0) + "\" y=\""
        + QByteArray::number(kHeight - 6) + "\" text-anchor=\"middle\" fill=\"#000000\">Stunde</text>\r\n";
    svg += "</svg>\r\n";
    return svg;
}

namespace {

// block() writes this text and FromPage searches for it, with the digits right behind it. Both
// must go on using the same constant.
constexpr char kOverRowsStart[] = "var overRows = \"";

// Takes upper case only, as add() writes it. The -1 for other characters is how FromPage notices
// the closing quote.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// Each hex digit holds four rows, the first in its highest bit, and row 1 is the first below the
// header. Row 6 falls into digit (6 - 1) / 4 = 1 with bit 8 >> 1 = 4, giving "04".
void OverRows::add(int row)
{
    if (row < 1) {
        return;
    }
    const qsizetype digit = (row - 1) / 4;
    // The string grows with zeros up to the digit needed, so rows may be added in any order.
    // Adding one twice changes nothing, as bits are only set.
    if (m_digits.size() <= digit) {
        m_digits.append(digit + 1 - m_digits.size(), '0');
    }
    const int value = hexValue(m_digits[digit]) | (8 >> ((row - 1) % 4));
    m_digits[digit] = "0123456789ABCDEF"[value];
}

QByteArray OverRows::block() const
{
    if (m_digits.isEmpty()) {
        return QByteArray();
    }
    // The script waits for DOMContentLoaded, so it may stand before the table it colours. It
    // counts body rows from 0: for "04", i = 5 reads digit 1 and tests bit 4, which is row 6 of
    // add(). Its bit order has to match add() and FromPage.
    return "<style type=\"text/css\">\r\n"
           "tr.over > td {color:#FF0000; font-weight:bold}\r\n"
           "</style>\r\n"
           "<script type=\"text/javascript\">\r\n"
        + (kOverRowsStart + m_digits)
        + "\";\r\n"
          "document.addEventListener(\"DOMContentLoaded\", function () {\r\n"
          "  var tables = document.getElementsByTagName(\"table\");\r\n"
          "  var body = tables[tables.length - 1].tBodies[0];\r\n"
          "  if (!body) return;\r\n"
          "  var rows = body.rows;\r\n"
          "  for (var i = 0; i < rows.length && (i >> 2) < overRows.length; ++i) {\r\n"
          "    if (parseInt(overRows.charAt(i >> 2), 16) & (8 >> (i & 3))) rows[i].className = \"over\";\r\n"
          "  }\r\n"
          "});\r\n"
          "</script>\r\n";
}

std::vector<int> OverRows::FromPage(const QByteArray &page)
{
    std::vector<int> rows;
    const qsizetype start = page.indexOf(kOverRowsStart);
    if (start < 0) {
        return rows;
    }
    // sizeof counts the terminating zero as well, hence the - 1 to land on the first digit.
    for (qsizetype i = start + qsizetype(sizeof kOverRowsStart) - 1; i < page.size(); ++i) {
        const int value = hexValue(page[i]);
        if (value < 0) {
            break;
        }
        // Reverses add(): the digit at offset 1 covers rows 5 to 8, so a 4 there, the second bit,
        // yields row 6. The rows come out in ascending order.
        const int first = int(i - start - qsizetype(sizeof kOverRowsStart) + 1) * 4 + 1;
        for (int bit = 0; bit < 4; ++bit) {
            if (value & (8 >> bit)) {
                rows.push_back(first + bit);
            }
        }
    }
    return rows;
}

// The order matters: the images must be resources of the document before setHtml refers to them by
// name, and the rows can be coloured only once the tables exist.
void LoadForPrint(QTextDocument &document, const QByteArray &page)
{
    QString html = QString::fromLatin1(page);
    // The lazy match ends at the nearest closing tag, so two charts are not taken as one. The
    // option lets it run across line breaks.
    static const QRegularExpression svgBlock(
        QStringLiteral("<svg\\b.*?</svg>"), QRegularExpression::DotMatchesEverythingOption);
    int n = 0;
    QRegularExpressionMatch m;
    // Each round searches from the start again, since replacing a chart shifts the positions
    // behind it. The loop ends because every round removes one svg element.
    while ((m = svgBlock.match(html)).hasMatch()) {
        // The chart carries no encoding declaration, so XML takes it as UTF-8; the page's Latin-1
        // bytes would not do.
        QSvgRenderer renderer(m.captured(0).toUtf8());
        const QSize size = renderer.defaultSize();
        // Twice the size, so that the print stays sharp.
        QImage image(size * 2, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        const QString name = QStringLiteral("lanetimer-chart-%1.png").arg(n++);
        document.addResource(QTextDocument::ImageResource, QUrl(name), image);
        // Printing lays the page out at screen resolution: an A4 page has some 650 pixels
        // between its margins, so a wider chart is scaled down to fit.
        constexpr int kPrintWidth = 620;
        // Keeps the proportions in whole pixels: a chart of 720 by 260 is shown as 620 by 223.
        const QSize shown = size.width() > kPrintWidth
            ? QSize(kPrintWidth, size.height() * kPrintWidth / size.width())
            : size;
        html.replace(m.capturedStart(), m.capturedLength(),
            QStringLiteral("<p><img src=\"%1\" width=%2 height=%3></p>")
                .arg(name)
                .arg(shown.width())
                .arg(shown.height()));
    }
    document.setHtml(html);

    const std::vector<int> marked = OverRows::FromPage(page);
    // The protocol table is the page's last table.
    QTextTable *protocol = nullptr;
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            protocol = table;
        }
    }
    // A page without a table is complete at this point and prints as it is.
    if (!protocol) {
        return;
    }
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontWeight(QFont::Bold);
    for (int row : marked) {
        // Row 0 is the header and is never marked; a number past the table's end has no cell to
        // format.
        if (row < 1 || row >= protocol->rows()) {
            continue;
        }
        for (int c = 0; c < protocol->columns(); ++c) {
            const QTextTableCell cell = protocol->cellAt(row, c);
            // Selects the cell's whole content. Merging changes colour and weight only and leaves
            // font and size as the page set them.
            QTextCursor cursor = cell.firstCursorPosition();
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(red);
        }
    }
}

namespace {

// A new file in the folder holding the bytes; empty and the reason in *error when it fails.
QString writeNewFile(
    const OutputFolder &folder, const QString &name, const QByteArray &bytes, QString *error)
{
    // The caller must pass a valid error pointer, since a failed write stores its reason there
    // unchecked.
    QFile file;
    const QString path = folder.createFile(name, &file, error);
    if (path.isEmpty()) {
        return QString();
    }
    // QFile buffers, so a full disk may show only at the flush. The file is then removed, leaving
    // no incomplete output under a valid name.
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

// The PDF is tried only after the page was written. If it fails, the page stays and its path is
// returned together with the error, so a caller has to look at both.
ReportFiles WritePageAndPdf(const OutputFolder &folder, const QString &baseName,
    const QByteArray &page, const QString &title, const QString &creator)
{
    ReportFiles files;
    QString error;
    files.webPage = writeNewFile(folder, baseName + QStringLiteral(".html"), page, &error);
    if (!files.webPage.isEmpty()) {
        // Made in memory and written like the page, so it is never left half written.
        QByteArray pdf;
        {
            // The inner block ends the writer and the buffer before pdf is read, so that the bytes
            // are complete when they are written out.
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setTitle(title);
            writer.setCreator(creator);
            writer.setPageSize(QPageSize(QPageSize::A4));
            // The text document keeps a margin of its own when it prints.
            writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
            writer.setResolution(300);
            QTextDocument document;
            LoadForPrint(document, page);
            document.print(&writer);
        }
        files.pdf = writeNewFile(folder, baseName + QStringLiteral(".pdf"), pdf, &error);
    }
    // One error text is enough for both files, because a failed page keeps the PDF from being
    // attempted.
    if (files.webPage.isEmpty() || files.pdf.isEmpty()) {
        files.error = OutputNotCreatedMessage(folder.path(), error);
    }
    return files;
}

} // namespace ReportBlocks
