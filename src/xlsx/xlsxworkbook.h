#pragma once

#include <QString>

#include <clocale>
#include <cstdint>
#include <vector>

#include <locale.h>

struct lxw_chart;
struct lxw_chart_series;
struct lxw_format;
struct lxw_workbook;
struct lxw_worksheet;

// A typed .xlsx writer: a workbook of sheets, cells, formats and charts, written once when it is
// closed. Rows and columns count from 0 (cell A1 is row 0, column 0). A workbook is used on the
// thread that made it, from its making to its close (see XlsxWorkbook).

// A cell format the workbook made; the default format when null.
class XlsxFormat
{
public:
    XlsxFormat() = default;

private:
    friend class XlsxWorkbook;
    friend class XlsxSheet;
    explicit XlsxFormat(lxw_format *format)
        : m_format(format)
    {
    }
    lxw_format *m_format = nullptr;
};

struct XlsxStyle
{
    bool bold = false;
    bool thinBorder = false;
    QString numberFormat; // "0.0%", "[m]:ss"; empty for the general one
};

// A line of a chart: colour as 0xRRGGBB, width in points.
struct XlsxLine
{
    quint32 rgb = 0;
    double width = 0.75;
    bool dashed = false;
};

class XlsxSeries
{
public:
    XlsxSeries() = default;
    bool isValid() const { return m_series != nullptr; }

    void setName(const QString &name);
    void setFillColor(quint32 rgb);
    // Neither bars nor a line: only what is added to the series is drawn.
    void hide();
    // A straight trend line through the series, reaching `forward` and `backward` categories
    // beyond it, shown in the legend under `name` when it has one.
    void addLinearTrendline(double forward, double backward, const QString &name, XlsxLine line);

private:
    friend class XlsxChart;
    explicit XlsxSeries(lxw_chart_series *series)
        : m_series(series)
    {
    }
    lxw_chart_series *m_series = nullptr;
};

class XlsxChart
{
public:
    enum class Type { Column, Bar, Line };
    enum class Axis { Category, Value };

    XlsxChart() = default;
    bool isValid() const { return m_chart != nullptr; }

    // Ranges as formulas: "=Statistik!$B$2:$B$9"; no categories when empty. Invalid when refused.
    XlsxSeries addSeries(const QString &categories, const QString &values);
    void setTitle(const QString &title);
    void setAxisTitle(Axis axis, const QString &title);
    void setAxisNumberFormat(Axis axis, const QString &format);
    void setAxisMajorUnit(Axis axis, double unit);
    void setLegendBelow();
    // The series by their order of adding.
    void hideFromLegend(const std::vector<int> &series);

private:
    friend class XlsxWorkbook;
    friend class XlsxSheet;
    explicit XlsxChart(lxw_chart *chart)
        : m_chart(chart)
    {
    }
    lxw_chart *m_chart = nullptr;
};

// Where a chart goes: its corner's offset from the sheet's corner and its size, in pixels at 96
// per inch.
struct XlsxChartPlace
{
    int x = 0;
    int y = 0;
    double width = 480;
    double height = 288;
};

class XlsxSheet
{
public:
    XlsxSheet() = default;
    bool isValid() const { return m_sheet != nullptr; }

    void writeText(int row, int column, const QString &text, XlsxFormat format = {});
    // The same for text that is UTF-8 already, ended by a NUL.
    void writeText(int row, int column, const char *utf8, XlsxFormat format = {});
    void writeNumber(int row, int column, double value, XlsxFormat format = {});
    // The row's format, for its empty cells too; its height stays the default one.
    void setRowFormat(int row, XlsxFormat format);
    void setColumnWidth(int first, int last, double characters);
    void setLandscape();
    // Printed on at most so many pages across and down; 0 leaves a direction free.
    void fitToPages(int wide, int tall);
    bool insertChart(XlsxChart chart, const XlsxChartPlace &place);

private:
    friend class XlsxWorkbook;
    explicit XlsxSheet(lxw_worksheet *sheet)
        : m_sheet(sheet)
    {
    }
    lxw_worksheet *m_sheet = nullptr;
};

class XlsxWorkbook
{
public:
    enum class Rows {
        // Each row goes to a temporary file as soon as a later one is written, so memory stays
        // flat however many rows there are; a row once left can never be written again, and
        // the last row is held back until the workbook is closed.
        InOrder,
        // Cells in any order, all kept in memory until the close.
        AnyOrder,
    };
    enum class Problem { None, Numbers, Create, Sheet, Chart, Write };

    // Nothing is written to `path` before close(). The library writes numbers with the C
    // library's printf, which follows the program's locale (a German one writes 0.8 as "0,8",
    // which no spreadsheet reads): while the workbook lives, its thread writes numbers as the
    // "C" locale does; other threads, and everything but numbers, keep the program's locale.
    XlsxWorkbook(const QString &path, Rows rows);
    // A workbook never closed leaves no file.
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook &) = delete;
    XlsxWorkbook &operator=(const XlsxWorkbook &) = delete;

    // None, Numbers or Create.
    Problem problem() const { return m_problem; }
    bool isOpen() const { return m_workbook != nullptr; }

    void setProperties(const QString &title, const QString &subject, const QString &author);
    // Invalid when the name is refused.
    XlsxSheet addSheet(const QString &name);
    XlsxFormat addFormat(const XlsxStyle &style);
    // The library numbers a format when the row that first uses it is written out. Numbering
    // it now keeps its number whatever formats later rows make first.
    void numberNow(XlsxFormat format);
    XlsxChart addChart(XlsxChart::Type type);

    // Writes the file; Problem::None when it was written. The workbook is done either way.
    Problem close();
    // The library's words for the last close's failure.
    QString closeError() const { return m_closeError; }

private:
    class CNumbers
    {
    public:
        CNumbers();
        ~CNumbers();
        CNumbers(const CNumbers &) = delete;
        CNumbers &operator=(const CNumbers &) = delete;
        bool isActive() const { return m_numbers != nullptr; }

    private:
        locale_t m_numbers = nullptr;
        locale_t m_previous = nullptr;
    };

    // Made first and gone last: the numbers are written up to the close.
    CNumbers m_numbers;
    lxw_workbook *m_workbook = nullptr;
    Problem m_problem = Problem::None;
    QString m_closeError;
};
