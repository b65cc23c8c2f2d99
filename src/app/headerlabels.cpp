/*
 * Replaces header texts on top of a source model and leaves its data alone. headerData() asks its
 * own titles first and falls back to the proxied model; ProtocolColumnTitles() supplies translated
 * titles for such a list.
 */
#include "headerlabels.h"

#include <QCoreApplication>

HeaderLabels::HeaderLabels(QAbstractItemModel *source, const QStringList &titles, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_titles(titles)
{
    setSourceModel(source);
}

QVariant HeaderLabels::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the display text is replaced, so alignment, font and other roles still come from the
    // source. A list shorter than the columns leaves the rest with the model's titles.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_titles.size() && !m_titles[section].isNull()) {
        return m_titles[section];
    }
    if (orientation == Qt::Vertical && role == Qt::DisplayRole && m_rowTitle && sourceModel()) {
        const QString title = m_rowTitle(*sourceModel(), section);
        if (!title.isNull()) {
            return title;
        }
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

QStringList ProtocolColumnTitles()
{
    // The macro only marks the texts for translation; translate() looks them up at each call, in
    // the language then installed.
    static const char *const titles[] = { QT_TRANSLATE_NOOP("ProtocolColumns", "Nr."),
        QT_TRANSLATE_NOOP("ProtocolColumns", "Start"),
        QT_TRANSLATE_NOOP("ProtocolColumns", "Erreichen"),
        QT_TRANSLATE_NOOP("ProtocolColumns", "Verlassen"),
        QT_TRANSLATE_NOOP("ProtocolColumns", "Zeit 1"),
        QT_TRANSLATE_NOOP("ProtocolColumns", "Zeit 2"),
        QT_TRANSLATE_NOOP("ProtocolColumns", "Gesamtzeit") };
    QStringList out;
    for (const char *title : titles) {
        out << QCoreApplication::translate("ProtocolColumns", title);
    }
    return out;
}
