/*
 * Serves a list of ranked groups to Qt views, one row per group in the order given; it neither
 * sorts nor judges them. setGroups replaces the whole list inside a model reset, and data() then
 * derives a cell's text, tooltip, alignment, colours and font from the group of its row. Durations
 * and shares are worded by the Statistics helpers. The heading of the name column comes from the
 * constructor, since the groups may be of different kinds.
 */
#include "rankingtable.h"

#include "core/timebase.h"

#include <QColor>
#include <QFont>

using namespace Statistics;

RankingTable::RankingTable(const QString &nameHeader, QObject *parent)
    : QAbstractTableModel(parent)
    , m_nameHeader(nameHeader)
{
}

void RankingTable::setGroups(std::vector<Ranking::Group> groups)
{
    // The list may only change between begin and end of the reset: views drop their indexes and
    // ask for the row count again, instead of keeping rows that no longer exist.
    beginResetModel();
    m_groups = std::move(groups);
    endResetModel();
}

int RankingTable::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for the children of a cell, and a table has none.
    return parent.isValid() ? 0 : int(m_groups.size());
}

int RankingTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QString RankingTable::LeftOutCell(const Ranking::Group &group)
{
    const int left = group.leftOut.total();
    if (left == 0) {
        return QString();
    }
    // With 38 counted cars and 2 left out, the share is 2 of 40 and the cell reads "2 (5,0 %)".
    const QString text = QStringLiteral("%1 (%2)").arg(left).arg(ShareText(group.leftOutShare()));
    return group.conspicuous ? text + QStringLiteral(", ") + ConspicuousText() : text;
}

QVariant RankingTable::data(const QModelIndex &index, int role) const
{
    // Turns away invalid indexes and rows or columns out of range; the unchecked access to
    // m_groups below relies on it.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const Ranking::Group &g = m_groups[size_t(index.row())];
    // Without a counted car the share and times are just zeros, which would read as real results,
    // so their columns show a dash.
    const bool measured = g.cars > 0;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColRank:
            return g.rank;
        case ColName:
            return g.name;
        case ColCars:
            return g.cars;
        case ColShare:
            return measured ? ShareText(g.withinTarget) : QStringLiteral("–");
        case ColMean:
            // Whole seconds, as the protocol shows its times.
            return measured ? FormatDuration(DurationMs(qint64(g.meanMs))) : QStringLiteral("–");
        case ColP90:
            return measured ? FormatDuration(DurationMs(g.p90Ms)) : QStringLiteral("–");
        case ColLeftOut:
            return LeftOutCell(g);
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        if (index.column() == ColLeftOut && g.leftOut.total() > 0) {
            // The cell gives only the number and share; the tooltip breaks it down by reason.
            return LeftOutText(g.leftOut);
        }
        return index.column() == ColName ? QVariant(g.name) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == ColName || index.column() == ColLeftOut) {
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (index.column() == ColLeftOut && g.conspicuous) {
            return QColor(192, 0, 0);
        }
        return QVariant();
    case Qt::BackgroundRole:
        // The column is not looked at, so the whole row is coloured, as it is made bold below.
        return g.own ? QVariant(QColor(255, 236, 140)) : QVariant();
    case Qt::FontRole:
        if (g.own) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case OwnRole:
        return g.own;
    default:
        return QVariant();
    }
}

QVariant RankingTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        // Row headers and the other roles keep Qt's default answers.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case ColRank:
        return QStringLiteral("Platz");
    case ColName:
        return m_nameHeader;
    case ColCars:
        return QStringLiteral("Fahrzeuge");
    case ColShare:
        return QStringLiteral("Anteil im Ziel");
    case ColMean:
        return QStringLiteral("Mittel");
    case ColP90:
        return QStringLiteral("90 %");
    case ColLeftOut:
        return QStringLiteral("Nicht gezählt");
    default:
        return QVariant();
    }
}
