/*
 * Presents a statistics summary to Qt views as a table with German texts. setSummary copies the
 * figures into one flat list of labelled rows, and data and headerData answer from that list,
 * formatting on demand. The measure and the conspicuous share are held apart from the rows, so
 * either can change without a new summary. The kind stored with each row decides its font and
 * whether its left-out cars are judged.
 */
#include "figurestable.h"

#include "core/timebase.h"

#include <QColor>
#include <QFont>
#include <QLocale>

using namespace Statistics;

FiguresTable::FiguresTable(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString FiguresTable::HourLabel(int hour)
{
    // The end hour wraps at midnight, so hour 23 reads "23–00 Uhr".
    return QStringLiteral("%1–%2 Uhr")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg((hour + 1) % 24, 2, 10, QLatin1Char('0'));
}

QString FiguresTable::DurationCell(const DurationFigures &f, qint64 valueMs)
{
    // The count decides, not the value: without measured cars the figure passed in means nothing,
    // and a dash keeps it from looking like a duration of zero.
    return f.count == 0 ? QStringLiteral("–") : FormatDuration(DurationMs(valueMs));
}

QString FiguresTable::LeftOutCell(const GroupFigures &figures, double conspicuousShare, bool judged)
{
    // The count first: where the cell is cut short, how many and whether too many still show.
    const int total = figures.leftOut.total();
    if (total == 0) {
        return QString();
    }
    // Seven cars left out give "7: " and the reasons; a judged group over the share gets the
    // conspicuous word in brackets after the 7.
    const QString count = judged && figures.isConspicuous(conspicuousShare)
        ? QStringLiteral("%1 (%2)").arg(total).arg(ConspicuousText())
        : QString::number(total);
    return count + QStringLiteral(": ") + LeftOutText(figures.leftOut);
}

void FiguresTable::setConspicuousShare(double share)
{
    if (share == m_conspicuousShare) {
        return;
    }
    m_conspicuousShare = share;
    // Without rows the last index would be row -1, which is no valid cell to announce. The share
    // enters only the left-out column, in its text, tooltip and colour, so that column is enough.
    if (!m_rows.empty()) {
        emit dataChanged(index(0, ColLeftOut), index(rowCount() - 1, ColLeftOut));
    }
}

void FiguresTable::setSummary(
    const Summary &summary, const Dayparts &dayparts, const Shifts *shifts)
{
    // The number, order and labels of the rows can all change here, so the whole refill has to
    // stay between the begin and end of the reset; views must not read m_rows halfway.
    beginResetModel();
    m_rows.clear();
    m_rows.push_back({ RowKind::Overall, QStringLiteral("Gesamt"), summary.overall });
    // Both sizes bound the loop, so a summary grouped into fewer parts than are passed in is not
    // read past its end.
    for (int i = 0; i < dayparts.size() && i < int(summary.dayparts.size()); ++i) {
        m_rows.push_back({ RowKind::Daypart, dayparts.label(i), summary.dayparts[size_t(i)] });
    }
    // The null check stands first in the condition, so no shift is touched when none were given.
    for (int i = 0; shifts && i < shifts->size() && i < int(summary.shifts.size()); ++i) {
        m_rows.push_back({ RowKind::Shift, shifts->label(i), summary.shifts[size_t(i)] });
    }
    const HourRange hours = HoursWithCars(summary.hours);
    // Both ends are included, and quiet hours in between keep their row: cars at 7 and at 10 give
    // the rows 7, 8, 9 and 10. The hour is also stored as the row's value, for RowValueRole.
    for (int h = hours.first; h <= hours.last; ++h) {
        m_rows.push_back({ RowKind::Hour, HourLabel(h), summary.hours[size_t(h)], h });
    }
    if (summary.days.size() > 1) {
        // A fixed locale keeps the weekday names German whatever the system is set to.
        const QLocale german(QLocale::German, QLocale::Germany);
        for (const DayFigures &day : summary.days) {
            m_rows.push_back({ RowKind::Day,
                german.toString(day.day, QStringLiteral("ddd dd.MM.yyyy")), day.figures, day.day });
        }
    }
    endResetModel();
    // Views keep the width of their row labels from before a reset; a daypart's target makes its
    // label longer.
    if (!m_rows.empty()) {
        emit headerDataChanged(Qt::Vertical, 0, int(m_rows.size()) - 1);
    }
}

void FiguresTable::setMeasure(Measure measure)
{
    if (measure == m_measure) {
        return;
    }
    m_measure = measure;
    if (!m_rows.empty()) {
        emit dataChanged(index(0, ColMean), index(rowCount() - 1, ColLongest));
    }
    emit headerDataChanged(Qt::Horizontal, ColMean, ColLongest);
}

int FiguresTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FiguresTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant FiguresTable::data(const QModelIndex &index, int role) const
{
    // Turns away invalid indexes, those of another model and those with a parent, so the row
    // lookup below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        // The measure picks the durations and the share; the number of finished cars and the
        // left-out cars are the same for each measure.
        const DurationFigures &f = row.figures.of(m_measure);
        switch (index.column()) {
        case ColCars:
            return row.figures.finishedCars;
        case ColShare:
            // A segment without a target has no share, whatever its times.
            return row.figures.hasTarget(m_measure)
                ? ShareText(row.figures.shareWithinTarget(m_measure))
                : QStringLiteral("–");
        case ColMean:
            return DurationCell(f, f.meanMs);
        case ColMedian:
            return DurationCell(f, f.medianMs);
        case ColP90:
            return DurationCell(f, f.p90Ms);
        case ColLongest:
            return DurationCell(f, f.longestMs);
        case ColLeftOut:
            // The tooltip and the red colour below test the same two row kinds. Change them
            // together, or a cell could be red without the word that explains it.
            return LeftOutCell(row.figures, m_conspicuousShare,
                row.kind == RowKind::Overall || row.kind == RowKind::Day);
        default:
            return QVariant();
        }
    }
    case Qt::ToolTipRole:
        if (index.column() == ColLeftOut) {
            // Repeats the full cell text, so the reasons can still be read where a narrow column
            // cuts them off.
            return LeftOutCell(row.figures, m_conspicuousShare,
                row.kind == RowKind::Overall || row.kind == RowKind::Day);
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == ColLeftOut) {
            // Left-aligned because this cell holds running text that begins with its count; the
            // other columns hold figures and line up on the right.
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (index.column() == ColLeftOut
            && (row.kind == RowKind::Overall || row.kind == RowKind::Day)
            && row.figures.isConspicuous(m_conspicuousShare)) {
            return QColor(192, 0, 0);
        }
        return QVariant();
    case Qt::FontRole:
        if (row.kind == RowKind::Overall) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case RowKindRole:
        return int(row.kind);
    default:
        return QVariant();
    }
}

QVariant FiguresTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    // These two roles must be answered before the display check below, which hands every other
    // role to the base class.
    if (orientation == Qt::Vertical && (role == RowKindRole || role == RowValueRole)) {
        if (section < 0 || section >= rowCount()) {
            return QVariant();
        }
        const Row &row = m_rows[size_t(section)];
        // The value is an empty variant for the overall, daypart and shift rows, which are stored
        // without one.
        return role == RowKindRole ? QVariant(int(row.kind)) : row.value;
    }
    if (role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (orientation == Qt::Vertical) {
        // A section outside the rows gets an empty variant, as a view may still ask with an old
        // section number.
        return section >= 0 && section < rowCount() ? QVariant(m_rows[size_t(section)].label)
                                                    : QVariant();
    }
    switch (section) {
    case ColCars:
        return QStringLiteral("Fahrzeuge");
    case ColShare:
        return QStringLiteral("Anteil im Ziel");
    case ColMean:
        return QStringLiteral("Durchschnitt");
    case ColMedian:
        return QStringLiteral("Median");
    case ColP90:
        return QStringLiteral("90. Perzentil");
    case ColLongest:
        return QStringLiteral("Längste");
    case ColLeftOut:
        return QStringLiteral("Nicht gezählt");
    default:
        return QVariant();
    }
}
