#pragma once

#include "dayparts.h"
#include "shifts.h"
#include "statistics.h"

#include <QAbstractTableModel>

// The figures of a summary as a table: the whole set, each daypart, each shift, each hour from the
// first to the last one with cars and, over more than one day, each day; the durations of one
// measure.
class FiguresTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        ColCars,
        ColShare,
        ColMean,
        ColMedian,
        ColP90,
        ColLongest,
        ColLeftOut,
        ColumnCount
    };
    enum class RowKind { Overall, Daypart, Hour, Day, Shift };
    // The kind of a row, for views that set the sections apart; in the row's cells and its
    // header.
    static constexpr int RowKindRole = Qt::UserRole;
    // What a row's header stands for, for a view that words it anew: an hour's row its hour
    // (int), a day's row its day (QDate); nothing for the others.
    static constexpr int RowValueRole = Qt::UserRole + 1;

    explicit FiguresTable(QObject *parent = nullptr);

    // The shifts' rows only where shifts are given and the summary grouped its cars by them.
    void setSummary(const Statistics::Summary &summary, const Dayparts &dayparts,
        const Shifts *shifts = nullptr);
    void setMeasure(Statistics::Measure measure);
    // A day whose left-out cars exceed this share is marked "auffällig".
    void setConspicuousShare(double share);
    Statistics::Measure measure() const { return m_measure; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "06–07 Uhr".
    static QString HourLabel(int hour);
    // The text of a duration figure; a dash when nothing was measured.
    static QString DurationCell(const Statistics::DurationFigures &f, qint64 valueMs);
    // What a group's figures leave out and why; a day's (or the whole's) "auffällig" first where
    // too much is. Hours and dayparts are too small to be judged so.
    static QString LeftOutCell(
        const Statistics::GroupFigures &figures, double conspicuousShare, bool judged = true);

private:
    struct Row
    {
        RowKind kind;
        QString label;
        Statistics::GroupFigures figures;
        QVariant value;
    };
    std::vector<Row> m_rows;
    Statistics::Measure m_measure = Statistics::Measure::Total;
    double m_conspicuousShare = FigureSettings().conspicuousShare;
};
