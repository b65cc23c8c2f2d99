/*
 * Wraps libxlsxwriter in small value classes that take Qt types and pass UTF-8 to the library. The
 * workbook owns everything; sheets, charts, series and formats are bare pointers into it and must
 * not be used once it is closed or destroyed. A caller checks problem(), adds sheets and formats,
 * fills them and finally calls close(), which produces the file. During all this a guard member
 * holds the thread's number locale at "C".
 */
#include "xlsxworkbook.h"

#include <QFile>

#include <xlsxwriter.h>

namespace {

lxw_chart_axis *axisOf(lxw_chart *chart, XlsxChart::Axis axis)
{
    return axis == XlsxChart::Axis::Category ? chart->x_axis : chart->y_axis;
}

} // namespace

void XlsxSeries::setName(const QString &name)
{
    // The temporary bytes live until the call returns. The library takes a name that starts with
    // "=" as a cell reference.
    chart_series_set_name(m_series, name.toUtf8().constData());
}

void XlsxSeries::setFillColor(quint32 rgb)
{
    // Zeroed first, so the fields not set here keep the library's defaults.
    lxw_chart_fill fill {};
    fill.color = lxw_color_t(rgb);
    chart_series_set_fill(m_series, &fill);
}

void XlsxSeries::hide()
{
    lxw_chart_fill noFill {};
    noFill.none = LXW_TRUE;
    lxw_chart_line noLine {};
    noLine.none = LXW_TRUE;
    // Fill and line are separate settings: columns and bars need the first removed, line charts
    // the second.
    chart_series_set_fill(m_series, &noFill);
    chart_series_set_line(m_series, &noLine);
}

void XlsxSeries::addLinearTrendline(
    double forward, double backward, const QString &name, XlsxLine line)
{
    // Must come first, as the library refuses a forecast, name or line for a series without a
    // trend line type. The 0 is an order or period, which a linear trend does not use.
    chart_series_set_trendline(m_series, LXW_CHART_TRENDLINE_TYPE_LINEAR, 0);
    chart_series_set_trendline_forecast(m_series, forward, backward);
    if (!name.isEmpty()) {
        chart_series_set_trendline_name(m_series, name.toUtf8().constData());
    }
    lxw_chart_line drawn {};
    drawn.color = lxw_color_t(line.rgb);
    drawn.width = float(line.width);
    drawn.dash_type = line.dashed ? LXW_CHART_LINE_DASH_DASH : LXW_CHART_LINE_DASH_SOLID;
    chart_series_set_trendline_line(m_series, &drawn);
}

XlsxSeries XlsxChart::addSeries(const QString &categories, const QString &values)
{
    // The library keeps copies of the formulas.
    const QByteArray categoriesText = categories.toUtf8();
    // A null pointer, not an empty string, tells the library there are no categories. A refused
    // series comes back null and makes the result invalid.
    return XlsxSeries(
        chart_add_series(m_chart, categoriesText.isEmpty() ? nullptr : categoriesText.constData(),
            values.toUtf8().constData()));
}

void XlsxChart::setTitle(const QString &title)
{
    chart_title_set_name(m_chart, title.toUtf8().constData());
}

void XlsxChart::setAxisTitle(Axis axis, const QString &title)
{
    chart_axis_set_name(axisOf(m_chart, axis), title.toUtf8().constData());
}

void XlsxChart::setAxisNumberFormat(Axis axis, const QString &format)
{
    chart_axis_set_num_format(axisOf(m_chart, axis), format.toUtf8().constData());
}

void XlsxChart::setAxisMajorUnit(Axis axis, double unit)
{
    chart_axis_set_major_unit(axisOf(m_chart, axis), unit);
}

void XlsxChart::setLegendBelow()
{
    chart_legend_set_position(m_chart, LXW_CHART_LEGEND_BOTTOM);
}

void XlsxChart::hideFromLegend(const std::vector<int> &series)
{
    std::vector<int16_t> ended;
    for (int s : series) {
        ended.push_back(int16_t(s));
    }
    // The library reads the list up to a -1: {0, 2} is passed as {0, 2, -1}.
    ended.push_back(-1);
    chart_legend_delete_series(m_chart, ended.data());
}

void XlsxSheet::writeText(int row, int column, const QString &text, XlsxFormat format)
{
    writeText(row, column, text.toUtf8().constData(), format);
}

void XlsxSheet::writeText(int row, int column, const char *utf8, XlsxFormat format)
{
    worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), utf8, format.m_format);
}

void XlsxSheet::writeNumber(int row, int column, double value, XlsxFormat format)
{
    worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, format.m_format);
}

void XlsxSheet::setRowFormat(int row, XlsxFormat format)
{
    // The library sets height and format together, so the default height is passed along.
    worksheet_set_row(m_sheet, lxw_row_t(row), LXW_DEF_ROW_HEIGHT, format.m_format);
}

void XlsxSheet::setColumnWidth(int first, int last, double characters)
{
    worksheet_set_column(m_sheet, lxw_col_t(first), lxw_col_t(last), characters, nullptr);
}

void XlsxSheet::setLandscape()
{
    worksheet_set_landscape(m_sheet);
}

void XlsxSheet::fitToPages(int wide, int tall)
{
    worksheet_fit_to_pages(m_sheet, uint16_t(wide), uint16_t(tall));
}

bool XlsxSheet::insertChart(XlsxChart chart, const XlsxChartPlace &place)
{
    // The library places a chart from a cell; the sheet's corner with the offsets reaches the
    // cell the library finds itself.
    lxw_chart_options options {};
    options.x_offset = int32_t(place.x);
    options.y_offset = int32_t(place.y);
    // The library scales its default chart of 480 x 288 pixels: a width of 960 gives 2.0.
    options.x_scale = place.width / 480.0;
    options.y_scale = place.height / 288.0;
    return worksheet_insert_chart_opt(m_sheet, 0, 0, chart.m_chart, &options) == LXW_NO_ERROR;
}

XlsxWorkbook::CNumbers::CNumbers()
{
    // A copy is needed because newlocale may change or free its base, and the global locale handle
    // cannot serve as one.
    const locale_t current = duplocale(LC_GLOBAL_LOCALE);
    // Replaces only the number category. On success the copy belongs to the new locale and must
    // not be freed separately; on failure it is still ours and is freed below.
    m_numbers = current ? newlocale(LC_NUMERIC_MASK, "C", current) : locale_t(nullptr);
    if (!m_numbers) {
        if (current) {
            freelocale(current);
        }
        return;
    }
    // Affects the calling thread alone, so the destructor has to run on the same thread to restore
    // it.
    m_previous = uselocale(m_numbers);
}

XlsxWorkbook::CNumbers::~CNumbers()
{
    if (m_numbers) {
        // The old locale goes back first, since a locale still in use must not be freed.
        uselocale(m_previous);
        freelocale(m_numbers);
    }
}

XlsxWorkbook::XlsxWorkbook(const QString &path, Rows rows)
{
    // The guard is a member and so already built here. Without it no workbook is made, and
    // isOpen() stays false.
    if (!m_numbers.isActive()) {
        m_problem = Problem::Numbers;
        return;
    }
    lxw_workbook_options options {};
    // InOrder turns on the library's constant memory mode.
    options.constant_memory = rows == Rows::InOrder ? LXW_TRUE : LXW_FALSE;
    m_workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!m_workbook) {
        m_problem = Problem::Create;
    }
}

XlsxWorkbook::~XlsxWorkbook()
{
    // Needed only when close() never ran, as close() clears the pointer. The locale guard is
    // destroyed after this body.
    if (m_workbook) {
        lxw_workbook_free(m_workbook);
    }
}

void XlsxWorkbook::setProperties(
    const QString &title, const QString &subject, const QString &author)
{
    // Named arrays keep the bytes alive until the call below, because the structure holds only
    // pointers to them.
    const QByteArray titleText = title.toUtf8();
    const QByteArray subjectText = subject.toUtf8();
    const QByteArray authorText = author.toUtf8();
    lxw_doc_properties properties {};
    properties.title = const_cast<char *>(titleText.constData());
    properties.subject = const_cast<char *>(subjectText.constData());
    properties.author = const_cast<char *>(authorText.constData());
    workbook_set_properties(m_workbook, &properties);
}

XlsxSheet XlsxWorkbook::addSheet(const QString &name)
{
    // A refused name yields a null sheet, which isValid() reports.
    return XlsxSheet(workbook_add_worksheet(m_workbook, name.toUtf8().constData()));
}

XlsxFormat XlsxWorkbook::addFormat(const XlsxStyle &style)
{
    // The workbook owns the format and frees it, so copies of XlsxFormat can be passed around
    // freely until then.
    lxw_format *format = workbook_add_format(m_workbook);
    if (style.bold) {
        format_set_bold(format);
    }
    if (style.thinBorder) {
        format_set_border(format, LXW_BORDER_THIN);
    }
    if (!style.numberFormat.isEmpty()) {
        format_set_num_format(format, style.numberFormat.toUtf8().constData());
    }
    return XlsxFormat(format);
}

void XlsxWorkbook::numberNow(XlsxFormat format)
{
    // Asking for the index is what assigns it, so the result can be ignored.
    lxw_format_get_xf_index(format.m_format);
}

XlsxChart XlsxWorkbook::addChart(XlsxChart::Type type)
{
    // Indexed by the enum's number, so the order must match XlsxChart::Type: Bar is 1 and picks
    // LXW_CHART_BAR.
    const uint8_t types[] = { LXW_CHART_COLUMN, LXW_CHART_BAR, LXW_CHART_LINE };
    return XlsxChart(workbook_add_chart(m_workbook, types[int(type)]));
}

XlsxWorkbook::Problem XlsxWorkbook::close()
{
    lxw_workbook *workbook = m_workbook;
    if (!workbook) {
        // Without a workbook, the constructor's problem is repeated; if there was none, the
        // workbook was closed before and this call reports Write.
        return m_problem == Problem::None ? Problem::Write : m_problem;
    }
    // Cleared before the call because workbook_close frees the workbook even when it fails; the
    // destructor must not free it again.
    m_workbook = nullptr;
    const lxw_error result = workbook_close(workbook);
    if (result == LXW_NO_ERROR) {
        m_closeError.clear();
        return Problem::None;
    }
    m_closeError = QString::fromUtf8(lxw_strerror(result));
    return Problem::Write;
}
