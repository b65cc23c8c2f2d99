#pragma once

#include "ranking.h"

#include <QAbstractTableModel>

// A ranking as a table: place, name, the figures it is ranked by, what was left out and whether
// too much was. The viewer's own group (this site) is set apart; names are plain text.
class RankingTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ColRank, ColName, ColCars, ColShare, ColMean, ColP90, ColLeftOut, ColumnCount };
    // True on the viewer's own row.
    static constexpr int OwnRole = Qt::UserRole;

    // nameHeader: "Filiale", "Tag", "Tageszeit".
    explicit RankingTable(const QString &nameHeader, QObject *parent = nullptr);

    void setGroups(std::vector<Ranking::Group> groups);
    const std::vector<Ranking::Group> &groups() const { return m_groups; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "2 von 40 (5,0 %)", "auffällig" after it where too many were; empty when none was.
    static QString LeftOutCell(const Ranking::Group &group);

private:
    QString m_nameHeader;
    std::vector<Ranking::Group> m_groups;
};
