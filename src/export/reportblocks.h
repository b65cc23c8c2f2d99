#pragma once

#include "outputfolder.h"
#include "stats/statistics.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QTextDocument;

// A report written as a web page and a PDF.
struct ReportFiles
{
    QString webPage;
    QString pdf;
    // Empty on success.
    QString error;
};

// The blocks that the web pages carry about their cars, as ISO-8859-1 HTML with CR LF line ends.
namespace ReportBlocks {

// Markup characters escaped; anything beyond Latin-1 as a character reference.
QByteArray Escaped(const QString &text);

// "Ziel", "Fahrzeuge", "Durchschnitt", "Median", "90. Perzentil", "Anteil im Ziel" of the total
// times, as a small table.
// What the figures above leave out and why, in a line of its own ("Nicht gezählt: 3 Fahrzeuge
// (1 unplausibel, 2 entfernt)"), "auffällig" where more than conspicuousShare of the cars are; empty
// when nothing was left out.
QByteArray LeftOutNote(const Statistics::GroupFigures &figures, double conspicuousShare);
QByteArray SummaryTable(const Statistics::GroupFigures &figures, qint64 targetMs);

// A table of groups' figures: its head, the first column named `first` (Latin-1), and its rows.
QByteArray FiguresTableHead(const char *first);
QByteArray FiguresRow(
    const QString &label, const Statistics::GroupFigures &g, Statistics::Measure measure);

// Average total time per hour from the first to the last hour with cars, the target as a dashed
// line, the share over the target written above each bar. Nothing without cars.
QByteArray HourChartSvg(const Statistics::Summary &summary);

// The rows of the page's protocol table that are over the target, as one class rule and the
// rows' numbers in a few bytes (four rows to a hex digit, the first row in the highest bit),
// which a small script turns into that class when the page is shown: the table's own bytes
// stay as they are, and a year of rows costs a quarter of a byte each instead of a rule each.
class OverRows
{
public:
    // row: 1 = the first data row.
    void add(int row);
    bool isEmpty() const { return m_digits.isEmpty(); }
    const QByteArray &digits() const { return m_digits; }
    // The style and the script; nothing without a row. The table must be the page's last.
    QByteArray block() const;
    // The rows that a page's block lists, in ascending order.
    static std::vector<int> FromPage(const QByteArray &page);

private:
    QByteArray m_digits;
};

// A page such as these blocks make, for printing or a PDF: Qt's text engine draws no inline SVG
// and runs no script, so the charts become pictures and the rows over the target are coloured.
void LoadForPrint(QTextDocument &document, const QByteArray &page);

// "<base>.html" and "<base>.pdf" of the page in the folder, each a new file beside earlier ones
// of the name. The PDF is only made once the page was written: a folder that cannot be written
// costs no printing.
ReportFiles WritePageAndPdf(const OutputFolder &folder, const QString &baseName,
    const QByteArray &page, const QString &title, const QString &creator);

} // namespace ReportBlocks
