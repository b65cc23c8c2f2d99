/*
 * Offers protocol summaries to a view as a read-only table of texts, with the protocol's id behind
 * every cell. The whole list is replaced at once by setProtocols; there are no single-row updates.
 * The static text functions format a summary without needing a model, so a caption can word the
 * day just as the list does.
 */
#include "archivemodel.h"

#include "core/timebase.h"

#include <QCoreApplication>
#include <QLocale>

ArchiveModel::ArchiveModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void ArchiveModel::setProtocols(std::vector<ProtocolSummary> protocols)
{
    // The reset makes attached views drop their current row, so a caller who wants to keep the
    // choice must remember it by id.
    beginResetModel();
    m_protocols = std::move(protocols);
    endResetModel();
}

QString ArchiveModel::dayText(const ProtocolSummary &s)
{
    QString text = s.protocol.day.toString(QStringLiteral("dd.MM.yyyy"));
    if (s.protocol.state == ProtocolInfo::State::Current) {
        text += QLatin1Char(' ') + tr("(aktuell)");
    }
    return text;
}

QString ArchiveModel::averageText(const ProtocolSummary &s)
{
    // A negative average means there is none, and the cell stays empty rather than showing a time.
    return s.averageMs < 0 ? QString() : FormatDuration(DurationMs(s.averageMs));
}

QString ArchiveModel::shareText(const ProtocolSummary &s)
{
    if (s.shareWithinTarget < 0) {
        return QString();
    }
    // The share is a fraction: 0.834 becomes "83 %", without decimals.
    return QLocale(QLocale::German).toString(s.shareWithinTarget * 100, 'f', 0)
        + QStringLiteral(" %");
}

int ArchiveModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_protocols.size());
}

int ArchiveModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant ArchiveModel::data(const QModelIndex &index, int role) const
{
    // Keeps the unchecked access to m_protocols below within its bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const ProtocolSummary &s = m_protocols[size_t(index.row())];
    if (role == ProtocolIdRole) {
        return s.protocol.id;
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(
            (index.column() == ColDay ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (index.column()) {
    case ColDay:
        return dayText(s);
    case ColCars:
        // The served cars, as the main window and the statistics count them.
        return s.finishedCars;
    case ColAverage:
        return averageText(s);
    case ColShare:
        return shareText(s);
    default:
        return QVariant();
    }
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // The order must follow the Column enum, as the section number picks the title. The macro only
    // marks the texts; tr() translates them at each call.
    static const char *const titles[] = { QT_TR_NOOP("Tag"), QT_TR_NOOP("Fahrzeuge"),
        QT_TR_NOOP("Durchschnitt"), QT_TR_NOOP("Anteil im Ziel") };
    return tr(titles[section]);
}
