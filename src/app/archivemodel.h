#pragma once

#include "history/carhistory.h"

#include <QAbstractTableModel>

#include <vector>

// The archive's list of protocols, one row each, newest day first: "Tag", "Fahrzeuge",
// "Durchschnitt", "Anteil im Ziel".
class ArchiveModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ColDay, ColCars, ColAverage, ColShare, ColumnCount };
    // The protocol's id, for the row's every cell.
    static constexpr int ProtocolIdRole = Qt::UserRole;

    explicit ArchiveModel(QObject *parent = nullptr);

    void setProtocols(std::vector<ProtocolSummary> protocols);
    const ProtocolSummary &protocolAt(int row) const { return m_protocols.at(size_t(row)); }

    // The texts of a summary's cells, as the list shows them.
    static QString dayText(const ProtocolSummary &s);
    static QString averageText(const ProtocolSummary &s);
    static QString shareText(const ProtocolSummary &s);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ProtocolSummary> m_protocols;
};
