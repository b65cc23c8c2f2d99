#include "htmlreport.h"

#include "core/figurerules.h"
#include "core/timebase.h"
#include "reportblocks.h"
#include "stats/carsource.h"

#include <QSaveFile>
#include <QTime>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

QByteArray escaped(const QString &text)
{
    return ReportBlocks::Escaped(text);
}

// The page is handed on in pieces of about this size, so that a year of rows never stands whole
// in memory.
constexpr size_t kPiece = 256 * 1024;

// Gathers the page's bytes and hands each full piece to deliver; after a failed delivery the
// rest is dropped.
class PageWriter
{
public:
    using Deliver = std::function<bool(const char *data, size_t size)>;

    explicit PageWriter(Deliver deliver)
        : m_deliver(std::move(deliver))
        , m_piece(new char[kPiece])
    {
    }

    void put(const char *data, size_t size)
    {
        if (m_used + size > kPiece) {
            flush();
            if (size > kPiece) {
                // More than a piece at once: handed on as it is.
                if (m_ok) {
                    m_ok = m_deliver(data, size);
                }
                return;
            }
        }
        std::memcpy(m_piece.get() + m_used, data, size);
        m_used += size;
    }
    template<size_t N> PageWriter &operator<<(const char (&literal)[N])
    {
        put(literal, N - 1);
        return *this;
    }
    PageWriter &operator<<(const QByteArray &bytes)
    {
        put(bytes.constData(), size_t(bytes.size()));
        return *this;
    }

    // False when a piece could not be delivered.
    bool flush()
    {
        if (m_used > 0 && m_ok) {
            m_ok = m_deliver(m_piece.get(), m_used);
        }
        m_used = 0;
        return m_ok;
    }

private:
    Deliver m_deliver;
    std::unique_ptr<char[]> m_piece;
    size_t m_used = 0;
    bool m_ok = true;
};

// A cell as the page writes it: its first comma a point, an empty cell "&nbsp;".
QByteArray cellText(QString text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        text[comma] = QLatin1Char('.');
    }
    return text.isEmpty() ? QByteArray("&nbsp;") : escaped(text);
}

// The cells of one column as the page writes them, each distinct text made once and kept
// packed: a year of rows points into a day's worth of clock times at random, and following each
// to its own string costs more than all the rest of writing the row.
class PageColumn
{
public:
    explicit PageColumn(const std::vector<QString> &pool)
    {
        size_t size = 0;
        for (const QString &text : pool) {
            size += size_t(text.size());
        }
        m_bytes.reserve(qsizetype(size + pool.size()));
        m_ends.reserve(pool.size());
        for (const QString &text : pool) {
            m_bytes += cellText(text);
            m_ends.push_back(quint32(m_bytes.size()));
        }
    }

    void put(PageWriter &out, ProtocolCells::Cell cell) const
    {
        if (ProtocolCells::isNumber(cell)) {
            char digits[16];
            quint32 value = cell & ~ProtocolCells::kNumberFlag;
            char *end = digits + sizeof digits;
            char *p = end;
            do {
                *--p = char('0' + value % 10);
                value /= 10;
            } while (value != 0);
            out.put(p, size_t(end - p));
            return;
        }
        const quint32 begin = cell == 0 ? 0 : m_ends[cell - 1];
        out.put(m_bytes.constData() + begin, m_ends[cell] - begin);
    }

private:
    QByteArray m_bytes;
    std::vector<quint32> m_ends;
};

// What the page tells about the protocol's cars before its table: the figures of their total
// times, by hour too, and the rows over the target. Read from the table's cells with the
// figures' own rules (which rows are served cars and what their totals count for, the hour of
// the start's clock time, WithinTarget, FiguresOfCounted), counting the cars of each distinct
// total per hour: a year of rows has a few hundred totals, and a value per car would take a
// quarter of what the table itself takes.
struct PageFigures
{
    Statistics::Summary summary;
    ReportBlocks::OverRows overRows;
};

PageFigures pageFigures(const ProtocolTable &table)
{
    using namespace Statistics;
    const ProtocolCells &cells = table.cells();
    const size_t rows = cells.rowCount();
    PageFigures figures;
    figures.summary.targetMs = qint64(ParseDuration(table.targetCaption())) * 1000;
    const qint64 targetMs = figures.summary.targetMs;

    // Each distinct text is read once: a year has a few hundred totals, a day's clock times.
    std::array<std::vector<qint8>, ProtocolTable::ColumnCount> blank;
    for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
        const std::vector<QString> &pool = cells.pool(c);
        blank[size_t(c)].resize(pool.size());
        for (size_t i = 0; i < pool.size(); ++i) {
            blank[size_t(c)][i] = ProtocolTable::isBlank(pool[i]) ? 1 : 0;
        }
    }
    const auto isBlank = [&](int column, ProtocolCells::Cell cell) {
        return !ProtocolCells::isNumber(cell) && blank[size_t(column)][cell] != 0;
    };
    constexpr int kNoHour = kHoursPerDay;
    constexpr int kGroups = kHoursPerDay + 1;
    constexpr qint8 kUnread = -1;
    std::vector<qint8> hourOfStart(cells.pool(ProtocolTable::ColStart).size(), kUnread);
    const auto hourOf = [&](ProtocolCells::Cell cell) {
        const auto read = [&] {
            const QTime t = ClockTimeFromText(cells.textOf(ProtocolTable::ColStart, cell));
            return qint8(t.isValid() ? t.hour() : kNoHour);
        };
        if (ProtocolCells::isNumber(cell)) {
            return int(read());
        }
        qint8 &hour = hourOfStart[cell];
        if (hour == kUnread) {
            hour = read();
        }
        return int(hour);
    };
    // A car counts by the whole seconds of a total it has, an hour or more included.
    const auto totalOfText = [&](ProtocolCells::Cell cell) {
        return FigureRules::CountedMs(
            FigureRules::DurationFromText(cells.textOf(ProtocolTable::ColTotal, cell)));
    };
    const std::vector<QString> &totalPool = cells.pool(ProtocolTable::ColTotal);
    std::vector<qint64> msOfTotal(totalPool.size());
    std::vector<qint8> redOfTotal(totalPool.size(), kUnread);
    for (size_t i = 0; i < totalPool.size(); ++i) {
        msOfTotal[i] = totalOfText(ProtocolCells::Cell(i));
    }
    // The cars of each distinct total by hour (kNoHour last); a total written as a plain number
    // is no pool entry and is counted by its value beside them.
    std::vector<qint64> carsOfTotal(totalPool.size() * kGroups, 0);
    std::array<std::vector<FigureRules::CountedDuration>, kGroups> numberTotals;
    // Where dayparts set targets of their own, a car is within as its row is not red: counted
    // by row, per hour (kNoHour last).
    const bool ownTargets = table.hasOwnTargetRule();
    std::array<int, kGroups> withinByRow {};

    for (size_t r = 0; r < rows; ++r) {
        const ProtocolCells::RowCells &row = cells.rowCells(r);
        const ProtocolCells::Cell totalCell = row[ProtocolTable::ColTotal];
        // The grid's own rule, asked once per distinct total.
        bool red;
        // A total's verdict depends on the row alone where dayparts set targets of their own.
        if (ProtocolCells::isNumber(totalCell) || ownTargets) {
            red = table.rowIsRed(int(r) + 1);
        } else {
            qint8 &known = redOfTotal[totalCell];
            if (known == kUnread) {
                known = table.rowIsRed(int(r) + 1) ? 1 : 0;
            }
            red = known != 0;
        }
        if (red) {
            figures.overRows.add(int(r) + 1);
        }

        bool blankRow = true;
        for (int c = 0; c < ProtocolTable::ColumnCount && blankRow; ++c) {
            blankRow = isBlank(c, row[size_t(c)]);
        }
        // A car the lane timed counts by its state too: one the figures leave out is counted
        // apart, by its reason.
        const CarValues &car = table.cars()[r];
        if (!blankRow && !car.onlyTexts()) {
            if (const auto reason
                = FigureRules::LeftOutReasonOf(car.state, false, RemovalReason::None)) {
                figures.summary.overall.leftOut.add(*reason);
                const int hour = hourOf(row[ProtocolTable::ColStart]);
                if (hour != kNoHour) {
                    figures.summary.hours[size_t(hour)].leftOut.add(*reason);
                }
                continue;
            }
        }
        if (blankRow
            || (!car.onlyTexts() && !FigureRules::CountsInFigures(car.state, car.totalMs, false))) {
            continue;
        }
        const int hour = hourOf(row[ProtocolTable::ColStart]);
        const qint64 rowTotal = ProtocolCells::isNumber(totalCell) ? totalOfText(totalCell)
                                                                   : msOfTotal[totalCell];
        if (ownTargets && !red && rowTotal != CarTimes::kNotMeasured) {
            ++withinByRow[size_t(hour)];
        }
        if (ProtocolCells::isNumber(totalCell)) {
            const qint64 total = totalOfText(totalCell);
            if (total != CarTimes::kNotMeasured) {
                numberTotals[size_t(hour)].push_back({ total, 1 });
            }
        } else if (msOfTotal[totalCell] != CarTimes::kNotMeasured) {
            ++carsOfTotal[size_t(hour) * totalPool.size() + totalCell];
        }
    }

    GroupFigures &overall = figures.summary.overall;
    std::vector<FigureRules::CountedDuration> all;
    for (int g = 0; g < kGroups; ++g) {
        std::vector<FigureRules::CountedDuration> counted = std::move(numberTotals[size_t(g)]);
        for (size_t i = 0; i < totalPool.size(); ++i) {
            const qint64 cars = carsOfTotal[size_t(g) * totalPool.size() + i];
            if (cars > 0) {
                counted.push_back({ msOfTotal[i], cars });
            }
        }
        int finished = 0;
        int within = 0;
        for (const FigureRules::CountedDuration &d : counted) {
            finished += int(d.cars);
            within += WithinTarget(d.ms, targetMs) ? int(d.cars) : 0;
        }
        if (ownTargets) {
            within = withinByRow[size_t(g)];
        }
        overall.finishedCars += finished;
        overall.withinTarget += within;
        all.insert(all.end(), counted.begin(), counted.end());
        if (g != kNoHour) {
            GroupFigures &hour = figures.summary.hours[size_t(g)];
            hour.finishedCars = finished;
            hour.withinTarget = within;
            hour.durations[size_t(Measure::Total)] = FigureRules::FiguresOfCounted(counted);
        }
    }
    overall.durations[size_t(Measure::Total)] = FigureRules::FiguresOfCounted(all);
    return figures;
}

void writePage(PageWriter &page, const ProtocolTable &table, const ReportInputs &in)
{
    const QByteArray title = escaped(in.applicationTitle);
    const ReportBranding &b = in.branding;
    page << "<HTML>\r\n<HEAD>\r\n";
    page << "<!--" << escaped(b.makerComment) << " -->\r\n";
    page << "<TITLE>" << title << "</TITLE>\r\n";
    page << "<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">\r\n";
    page << "<META name=keywords content=\"" << title << "\">\r\n";
    page << "<META name=description content=\"" << escaped(b.description) << "\">\r\n";
    page << "<META name=\"Webdesign\" content=\"" << escaped(b.webDesigner) << "\">\r\n";
    page << "<style type=\"text/css\">\r\n";
    page << "<!--\r\n";
    page << "body {font-family:Verdana;\r\n";
    page << "scrollbar-track-color:#F9F9E6;\r\n";
    page << "scrollbar-face-color:#B0A786}\r\n";
    page << "table {font-size:10pt}\r\n";
    page << "a:hover{text-decoration:none; background-color:#E2E6CB}\r\n";
    page << "-->\r\n";
    page << "</style></head>\r\n";
    page << "<body bgcolor=#F9F9E6>\r\n";
    page << "<div style=\"width:100%; color:#A37E4E; filter:Glow(color=0, strength=6)\">\r\n";
    page << "<h1>Vandrello Restaurant</h1>\r\n";
    const QString stamp = in.locale.toString(in.now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + ClockTimeText(in.now.time(), in.locale);
    page << "<b>" << escaped(stamp) << "</b>"
         << "\r\n";
    {
        // Added before the protocol's table, whose bytes stay as they are.
        const PageFigures figures = pageFigures(table);
        page << "<div id=statistics style=\"color:#000000\">\r\n"
             << ReportBlocks::SummaryTable(figures.summary.overall, figures.summary.targetMs)
             << ReportBlocks::LeftOutNote(figures.summary.overall, in.conspicuousShare)
             << ReportBlocks::HourChartSvg(figures.summary) << "</div>\r\n"
             << figures.overRows.block();
    }
    page << "</div><b>"
         << "\r\n";
    page << "</b><br><table style=\"BORDER-COLLAPSE: collapse\" bgcolor=#FFFFFF "
            "borderColor=#E0E0E0 border=1 cellpadding=4 width=100%>\r\n";
    page << "<colgroup valign=top> <col align=right> <col> <col> <col> <col align=right> "
            "<col align=right> <col align=right> <col align=right></colgroup>\r\n";
    page << "<thead align=left bgcolor=#91B5FF>\r\n";
    page << "<tr>\r\n";
    static const char *const kHeaderPrefixes[]
        = { "<th width=10%>", "<th width=14%>", "<th width=14%>", "<th width=14%>",
              "<th width=14% nowrap>", "<th width=14% nowrap>", "<th width=14%>" };
    for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
        page.put(kHeaderPrefixes[c], std::strlen(kHeaderPrefixes[c]));
        page << escaped(table.cell(c, 0)) << "\r\n";
    }
    page << "</tr></thead>\r\n";
    const ProtocolCells &cells = table.cells();
    {
        // Made after the figures have let go of theirs.
        std::vector<PageColumn> columns;
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            columns.emplace_back(cells.pool(c));
        }
        for (size_t r = 0; r < cells.rowCount(); ++r) {
            const ProtocolCells::RowCells &row = cells.rowCells(r);
            page << "<tr>";
            for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
                page << "<td>";
                columns[size_t(c)].put(page, row[size_t(c)]);
            }
            page << "</tr>\r\n";
        }
    }
    page << "</table><P align=right>Insgesamt: <B>" << QByteArray::number(in.finishedCars)
         << "</B><br>" << escaped(in.averageToolTip) << ":<B> " << escaped(in.averageCaption)
         << "</B><br></P><FONT face=Arial size=4><B>\r\n";
    page << "<P align=right><a style=\"cursor:help\" href=\"" << escaped(b.makerUrl)
         << "\" title=\"" << title << "\"><FONT color=#FF0000>" << escaped(b.brandFirst)
         << "<FONT color=#009900>" << escaped(b.brandSecond) << "<FONT color=#999999>"
         << escaped(b.brandSuffix) << "</a><FONT color=#666600 size=3>&nbsp;"
         << escaped(b.companyWord) << "</P>\r\n";
    page << "</body></html>\r\n";
    page.flush();
}

} // namespace

QByteArray HtmlReportBytes(const ProtocolTable &table, const ReportInputs &in)
{
    QByteArray bytes;
    PageWriter page([&bytes](const char *data, size_t size) {
        bytes.append(data, qsizetype(size));
        return true;
    });
    writePage(page, table, in);
    return bytes;
}

SaveOutcome WriteHtmlReport(
    const QString &fileName, const ProtocolTable &table, const ReportInputs &inputs)
{
    QSaveFile file(fileName);
    if (auto failed = OpenReplacing(file)) {
        return *failed;
    }
    std::optional<SaveOutcome> failed;
    PageWriter page([&](const char *data, size_t size) {
        failed = WriteReplacing(file, QByteArray::fromRawData(data, qsizetype(size)));
        return !failed;
    });
    writePage(page, table, inputs);
    if (failed) {
        return *failed;
    }
    return FinishReplacing(file, QByteArray());
}

QString ReportNotCreatedMessage(const QString &fileName)
{
    return QStringLiteral("Löschen Sie die alte Webseite oder speichern Sie diese unter einem "
                          "anderen Namen: ")
        + fileName;
}
