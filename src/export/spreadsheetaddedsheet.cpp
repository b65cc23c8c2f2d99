// The sheets an export adds after the protocol's in the built-in spreadsheet engine: values of any
// kind (numbers stay numbers), number formats, page setup and charts, member by member.

#include "spreadsheetobjects.h"

namespace BuiltInSpreadsheet {

// The spreadsheet's constants as its callers pass them.
constexpr int kXlColumnClustered = 51;
constexpr int kXlLine = 4;
constexpr int kXlBarClustered = 57;

// No value for a type the writer does not draw. A chart refuses it, while a series is then left
// without a type of its own.
std::optional<XlsxChart::Type> chartType(int xlType)
{
    switch (xlType) {
    case kXlColumnClustered:
        return XlsxChart::Type::Column;
    case kXlLine:
        return XlsxChart::Type::Line;
    case kXlBarClustered:
        return XlsxChart::Type::Bar;
    default:
        return std::nullopt;
    }
}

// The protocol's sheet keeps the few members of Part::invoke, so its cells are written as they
// always were.
QVariant Part::invokeOnAddedSheet(
    const QString &member, CallKind kind, const QList<AutomationArg> &args)
{
    // A missing argument reads as 0 instead of failing, so the cases check the number of arguments
    // where it matters.
    auto intArg = [&args](int i) { return args.value(i).value.toInt(); };
    const bool put = kind == CallKind::PropertyPut;
    const QVariant value = args.value(0).value;
    // Objects are reached step by step, as in ChartObjects, Add, Chart, SeriesCollection,
    // NewSeries. Each step returns a part that carries its area, the index of its chart and, in
    // m_sub, the index of the series or axis. Indices are used because the lists grow and would
    // leave pointers dangling. A case returns when it has served the member and breaks when it has
    // not.
    switch (m_kind) {
    case Sheet:
        if (member == QLatin1String("Name") && put) {
            const QString name = value.toString();
            // Names must differ in more than case, from the protocol's sheet and from the other
            // added ones. Added sheets count from 1 in m_sheet, so for sheet 2 the entry at index
            // 1 is skipped, and a sheet may be given its own name again.
            bool taken = name.compare(draft().sheetName, Qt::CaseInsensitive) == 0;
            for (size_t i = 0; i < draft().addedSheets.size(); ++i) {
                taken = taken
                    || (int(i) + 1 != m_sheet
                        && name.compare(draft().addedSheets[i].name, Qt::CaseInsensitive) == 0);
            }
            if (!validSheetName(name) || taken) {
                throw AutomationError("the sheet name is refused");
            }
            added().name = name;
            return QVariant();
        }
        if (member == QLatin1String("Cells") && args.size() == 2) {
            // The caller names the row first, while the rectangle has the column as x and the row
            // as y: Cells(3, 2) becomes x 2, y 3. Both count from 1.
            return asVariant(addedPart(Cell, QRect(intArg(1), intArg(0), 1, 1)));
        }
        if (member == QLatin1String("Range") && args.size() == 2) {
            // The cast gives null for an argument that is no part of this engine, which is refused
            // below together with cells of another sheet.
            const auto a = std::dynamic_pointer_cast<Part>(args[0].value.value<AutomationRef>());
            const auto b = std::dynamic_pointer_cast<Part>(args[1].value.value<AutomationRef>());
            if (!a || !b || a->sheet() != m_sheet || b->sheet() != m_sheet) {
                throw AutomationError("a range needs two cells of its sheet");
            }
            // The corners may come in either order: Cells(2, 1) and Cells(9, 4) span columns 1 to
            // 4 and rows 2 to 9.
            return asVariant(addedPart(Range, a->area().united(b->area())));
        }
        if (member == QLatin1String("Rows")) {
            // 16384 is the number of columns in an xlsx sheet, so the area covers the full row.
            return asVariant(addedPart(Row, QRect(1, intArg(0), 16384, 1)));
        }
        if (member == QLatin1String("ChartObjects") && args.isEmpty()) {
            return asVariant(addedPart(ChartObjects));
        }
        if (member == QLatin1String("PageSetup")) {
            return asVariant(addedPart(PageSetup));
        }
        break;
    case PageSetup:
        if (put) {
            constexpr int kXlLandscape = 2;
            if (member == QLatin1String("Orientation")) {
                // Any value other than landscape sets the sheet back to portrait.
                added().landscape = value.toInt() == kXlLandscape;
                return QVariant();
            }
            if (member == QLatin1String("Zoom")) {
                return QVariant(); // false: the page counts below decide
            }
            // False (0) leaves the direction free.
            if (member == QLatin1String("FitToPagesWide")) {
                // A boolean False converts to 0, and a negative count is raised to 0 as well.
                added().fitPagesWide = qBound(0, value.toInt(), 32767);
                return QVariant();
            }
            if (member == QLatin1String("FitToPagesTall")) {
                added().fitPagesTall = qBound(0, value.toInt(), 32767);
                return QVariant();
            }
        }
        break;
    case Cell:
    case Range:
        if (member == QLatin1String("Value") && put) {
            if (!added().put(m_area, value)) {
                throw AutomationError("the range is too large");
            }
            return QVariant();
        }
        if (member == QLatin1String("NumberFormat") && put) {
            // Formats are added to a list in the order of the calls; an earlier entry for the same
            // cells is not removed.
            added().numberFormats.emplace_back(m_area, value.toString());
            return QVariant();
        }
        if (member == QLatin1String("Columns")) {
            // Passes the range on unchanged, so that Autofit knows which cells to fit.
            return asVariant(addedPart(Columns, m_area));
        }
        break;
    case Row:
        if (member == QLatin1String("Font")) {
            return asVariant(addedPart(Font, m_area));
        }
        break;
    case Font:
        if (member == QLatin1String("Bold") && put) {
            if (value.toBool()) {
                // Bold is kept by row number alone, taken from the area's y, and applies to the
                // whole row.
                added().boldRows.insert(m_area.y());
            } else {
                added().boldRows.remove(m_area.y());
            }
            return QVariant();
        }
        break;
    case Columns:
        if (member == QLatin1String("Autofit")) {
            // One area is kept for each sheet: a later Autofit takes the place of an earlier one.
            added().fitted = m_area;
            return QVariant();
        }
        break;
    case ChartObjects:
        if (member == QLatin1String("Add") && args.size() == 4) {
            // Points as the spreadsheet places charts, pixels (96 per inch) as the writer does.
            const double left = args[0].value.toDouble();
            const double top = args[1].value.toDouble();
            const double width = args[2].value.toDouble();
            const double height = args[3].value.toDouble();
            // A chart may touch the sheet's edge, but it needs a real width and height.
            if (left < 0 || top < 0 || width <= 0 || height <= 0) {
                throw AutomationError("the chart has no room");
            }
            WorkbookDraft::Chart chart;
            // 72 points and 96 pixels make an inch, hence the factor 4/3: 54 points become 72
            // pixels. Left and top are cut to whole pixels, so 100 points become 133.
            chart.place = { int(left * 4 / 3), int(top * 4 / 3), width * 4 / 3, height * 4 / 3 };
            added().charts.push_back(std::move(chart));
            // The new chart is the last in the list, and its index goes with every part reached
            // from here.
            return asVariant(addedPart(ChartObject, QRect(), int(added().charts.size()) - 1));
        }
        break;
    case ChartObject:
        if (member == QLatin1String("Chart")) {
            return asVariant(addedPart(Chart, QRect(), m_index));
        }
        break;
    case Chart:
        if (member == QLatin1String("ChartType") && put) {
            const std::optional<XlsxChart::Type> type = chartType(value.toInt());
            if (!type) {
                throw AutomationError("this chart type is not served");
            }
            chart().type = *type;
            return QVariant();
        }
        // Accepted without effect, so that callers may switch the title on as usual; the text
        // arrives through ChartTitle.
        if (member == QLatin1String("HasTitle") && put) {
            return QVariant();
        }
        if (member == QLatin1String("ChartTitle")) {
            return asVariant(addedPart(ChartTitle, QRect(), m_index));
        }
        if (member == QLatin1String("Legend")) {
            return asVariant(addedPart(Legend, QRect(), m_index));
        }
        if (member == QLatin1String("SeriesCollection") && args.isEmpty()) {
            return asVariant(addedPart(SeriesCollection, QRect(), m_index));
        }
        // The spreadsheet numbers the category axis 1 and the value axis 2. The writer's array
        // starts at 0, so one is taken off, and any other number is refused to keep the index in
        // range.
        if (member == QLatin1String("Axes") && (intArg(0) == 1 || intArg(0) == 2)) {
            return asVariant(addedPart(Axis, QRect(), m_index, intArg(0) - 1));
        }
        break;
    case ChartTitle:
        if (member == QLatin1String("Text") && put) {
            chart().title = value.toString();
            return QVariant();
        }
        break;
    case Legend:
        if (member == QLatin1String("Position") && put) {
            constexpr int kXlLegendPositionBottom = -4107;
            // Every other position just means that the legend is not below.
            chart().legendBelow = value.toInt() == kXlLegendPositionBottom;
            return QVariant();
        }
        break;
    case SeriesCollection:
        if (member == QLatin1String("NewSeries")) {
            chart().series.emplace_back();
            // Carries both indices, the chart's and the new series' own, since Series and Interior
            // need the two to find their data.
            return asVariant(addedPart(Series, QRect(), m_index, int(chart().series.size()) - 1));
        }
        break;
    case Series:
        if (put) {
            // Looked up afresh at each call, because a further NewSeries may move the entries;
            // at() throws if the index does not exist.
            WorkbookDraft::Series &series = chart().series.at(size_t(m_sub));
            if (member == QLatin1String("Name")) {
                series.name = value.toString();
                return QVariant();
            }
            // Ranges as formulas: "=Statistik!$B$2:$B$9".
            if (member == QLatin1String("Values")) {
                // The formula is stored as the caller wrote it and is not checked here.
                series.values = value.toString();
                return QVariant();
            }
            if (member == QLatin1String("XValues")) {
                series.categories = value.toString();
                return QVariant();
            }
            if (member == QLatin1String("ChartType")) {
                // An unknown type is not an error here, unlike for the whole chart.
                series.type = chartType(value.toInt());
                return QVariant();
            }
        }
        if (member == QLatin1String("Interior")) {
            return asVariant(addedPart(Interior, QRect(), m_index, m_sub));
        }
        break;
    case Interior:
        if (member == QLatin1String("Color") && put) {
            // The spreadsheet's colours are 0x00BBGGRR, the writer's 0xRRGGBB.
            const quint32 bgr = quint32(value.toLongLong() & 0xFFFFFF);
            // Swaps the outer bytes and leaves green in place: 0x204060, which is blue 20, green
            // 40, red 60, becomes 0x604020.
            chart().series.at(size_t(m_sub)).rgb
                = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
            return QVariant();
        }
        break;
    case Axis:
        if (member == QLatin1String("HasTitle") && put) {
            return QVariant();
        }
        if (member == QLatin1String("AxisTitle")) {
            return asVariant(addedPart(AxisTitle, QRect(), m_index, m_sub));
        }
        if (member == QLatin1String("TickLabels")) {
            return asVariant(addedPart(TickLabels, QRect(), m_index, m_sub));
        }
        // Zero, a negative number or text that is no number falls through to the refusal, as an
        // axis cannot be divided by such a step.
        if (member == QLatin1String("MajorUnit") && put && value.toDouble() > 0) {
            chart().axes[m_sub].majorUnit = value.toDouble();
            return QVariant();
        }
        break;
    case AxisTitle:
        if (member == QLatin1String("Text") && put) {
            chart().axes[m_sub].title = value.toString();
            return QVariant();
        }
        break;
    case TickLabels:
        if (member == QLatin1String("NumberFormat") && put) {
            // m_sub is the axis index set by Axes, so each axis has its own format.
            chart().axes[m_sub].numberFormat = value.toString();
            return QVariant();
        }
        break;
    default:
        break;
    }
    // Reached by every break: for a member the part does not know, and for a known one called in
    // the wrong way, such as reading a property that can only be set. No return follows, so
    // refuse() must not come back.
    refuse(member);
}

} // namespace BuiltInSpreadsheet
