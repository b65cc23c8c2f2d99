#pragma once

#include "stats/statistics.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QTextDocument;

// The blocks that the web pages carry about their cars, as ISO-8859-1 HTML with CR LF line ends.
namespace ReportBlocks {

// Markup characters escaped; anything beyond Latin-1 as a character reference.
QByteArray Escaped(const QString &text);

// "Ziel", "Fahrzeuge", "Durchschnitt", "Median", "90. Perzentil", "Anteil im Ziel" of the total
// times, as a small table.
QByteArray SummaryTable(const Statistics::GroupFigures &figures, qint64 targetMs);

// Average total time per hour from the first to the last hour with cars, the target as a dashed
// line, the share over the target written above each bar. Nothing without cars.
QByteArray HourChartSvg(const Statistics::Summary &summary);

// A style that draws the listed rows (1 = first data row) of the page's protocol table in red,
// so the table's own bytes stay as they are. The table must follow a div that is a child of body.
QByteArray RowMarkStyle(const std::vector<int> &rows);

// A page such as these blocks make, for printing or a PDF: Qt's text engine draws no inline SVG
// and knows no nth-child rule, so the charts become pictures and the marked rows are coloured.
void LoadForPrint(QTextDocument &document, const QByteArray &page);

} // namespace ReportBlocks
