#pragma once

#include <QIdentityProxyModel>
#include <QStringList>

#include <functional>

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

    // The rows' titles as the window words them, from what the model says of row `section`; a
    // null text keeps the model's.
    using RowTitle = std::function<QString(const QAbstractItemModel &model, int section)>;
    void setRowTitles(RowTitle rowTitle) { m_rowTitle = std::move(rowTitle); }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_titles;
    RowTitle m_rowTitle;
};

// The protocol's column titles in the user's language ("Nr.", "Start", "Erreichen", "Verlassen",
// "Zeit 1", "Zeit 2", "Gesamtzeit" in German): the grid shows them, the protocol's file keeps its
// own.
QStringList ProtocolColumnTitles();
