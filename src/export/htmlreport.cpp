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
// the start's clock time, WithinTarget, FiguresOfDurations), keeping only each car's total time:
// the whole records of a
// year of rows would take several times what the table itself takes.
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
    std::vector<qint64> msOfTotal(cells.pool(ProtocolTable::ColTotal).size(), kUnread);
    const auto totalOf = [&](ProtocolCells::Cell cell) {
        const auto read = [&] {
            // A car counts by the whole seconds of a total it has, an hour or more included.
            return FigureRules::CountedMs(
                FigureRules::DurationFromText(cells.textOf(ProtocolTable::ColTotal, cell)));
        };
        if (ProtocolCells::isNumber(cell)) {
            return read();
        }
        qint64 &ms = msOfTotal[cell];
        if (ms == kUnread) {
            ms = read();
        }
        return ms;
    };
    // Calls visit(hour, total) for every finished car.
    const auto forEachFinishedCar = [&](auto visit) {
        for (size_t r = 0; r < rows; ++r) {
            const ProtocolCells::RowCells &row = cells.rowCells(r);
            bool blankRow = true;
            for (int c = 0; c < ProtocolTable::ColumnCount && blankRow; ++c) {
                blankRow = isBlank(c, row[size_t(c)]);
            }
            // A car the lane timed counts by its state too: an implausible one is left out.
            const CarValues &car = table.cars()[r];
            if (blankRow
                || (!car.onlyTexts()
                    && !FigureRules::CountsInFigures(car.state, car.totalMs, false))) {
                continue;
            }
            const qint64 total = totalOf(row[ProtocolTable::ColTotal]);
            if (total != CarTimes::kNotMeasured) {
                visit(hourOf(row[ProtocolTable::ColStart]), total, r);
            }
        }
    };

    // Each hour's totals, then all of them: never both at once, so that a year of rows needs
    // room for its totals only once.
    GroupFigures &overall = figures.summary.overall;
    std::array<std::vector<qint64>, kHoursPerDay + 1> byHour;
    {
        std::array<size_t, kHoursPerDay + 1> counts {};
        // Where dayparts set targets of their own, a car is within as its row is not red.
        const bool ownTargets = table.hasOwnTargetRule();
        forEachFinishedCar([&](int hour, qint64 total, size_t r) {
            ++counts[size_t(hour)];
            const int within
                = (ownTargets ? !table.rowIsRed(int(r) + 1) : WithinTarget(total, targetMs)) ? 1
                                                                                             : 0;
            ++overall.finishedCars;
            overall.withinTarget += within;
            if (hour != kNoHour) {
                GroupFigures &g = figures.summary.hours[size_t(hour)];
                ++g.finishedCars;
                g.withinTarget += within;
            }
        });
        for (int h = 0; h < kHoursPerDay; ++h) {
            byHour[size_t(h)].reserve(counts[size_t(h)]);
        }
    }
    forEachFinishedCar([&](int hour, qint64 total, size_t) {
        if (hour != kNoHour) {
            byHour[size_t(hour)].push_back(total);
        }
    });
    for (int h = 0; h < kHoursPerDay; ++h) {
        figures.summary.hours[size_t(h)].durations[size_t(Measure::Total)]
            = FiguresOfDurations(byHour[size_t(h)]);
        byHour[size_t(h)] = std::vector<qint64>();
    }
    {
        std::vector<qint64> totals;
        totals.reserve(size_t(overall.finishedCars));
        forEachFinishedCar([&](int, qint64 total, size_t) { totals.push_back(total); });
        overall.durations[size_t(Measure::Total)] = FiguresOfDurations(totals);
    }

    // The grid's own rule, asked once per distinct total.
    std::vector<qint8> redOfTotal(cells.pool(ProtocolTable::ColTotal).size(), kUnread);
    for (size_t r = 0; r < rows; ++r) {
        const ProtocolCells::Cell cell = cells.rowCells(r)[ProtocolTable::ColTotal];
        bool red;
        // A total's verdict depends on the row alone where dayparts set targets of their own.
        if (ProtocolCells::isNumber(cell) || table.hasOwnTargetRule()) {
            red = table.rowIsRed(int(r) + 1);
        } else {
            qint8 &known = redOfTotal[cell];
            if (known == kUnread) {
                known = table.rowIsRed(int(r) + 1) ? 1 : 0;
            }
            red = known != 0;
        }
        if (red) {
            figures.overRows.add(int(r) + 1);
        }
    }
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
