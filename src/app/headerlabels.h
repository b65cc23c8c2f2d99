#pragma once

#include <QIdentityProxyModel>
#include <QStringList>

// A model under the window's own column titles. The tables below the windows title their
// columns in German for every reader; a window shows them in the user's language, and passes
// everything else through unchanged.
class HeaderLabels : public QIdentityProxyModel
{
    Q_OBJECT

public:
    // One title per column, in the model's column order; a column whose title is null keeps the
    // model's.
    HeaderLabels(QAbstractItemModel *source, const QStringList &titles, QObject *parent);

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_titles;
};
