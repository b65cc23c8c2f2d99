#include "headerlabels.h"

HeaderLabels::HeaderLabels(QAbstractItemModel *source, const QStringList &titles, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_titles(titles)
{
    setSourceModel(source);
}

QVariant HeaderLabels::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_titles.size() && !m_titles[section].isNull()) {
        return m_titles[section];
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}
