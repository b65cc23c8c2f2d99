/*
 * Paints a label's text cut to the available width while the stored text stays whole. Whether it
 * is cut, what is painted and which tool tip appears all follow from textRoom and the current
 * font, measured afresh on each call. No cached state has to be renewed after a resize or a text
 * change.
 */
#include "elidedlabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ElidedLabel::ElidedLabel(QWidget *parent)
    : ElidedLabel(QString(), parent)
{
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // The text is measured and drawn as literal characters, so markup must not be interpreted.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int ElidedLabel::textRoom() const
{
    return contentsRect().width() - 2 * margin();
}

bool ElidedLabel::isElided() const
{
    return fontMetrics().horizontalAdvance(text()) > textRoom();
}

QString ElidedLabel::displayedText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRoom());
}

QString ElidedLabel::effectiveToolTip() const
{
    return isElided() ? text() : toolTip();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for the ellipsis and a letter before it.
    const QMargins m = contentsMargins();
    // The margin counts on both sides, as in textRoom; contents margins are added because
    // contentsRect leaves them out.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("W…")) + 2 * margin()
        + m.left() + m.right();
    return QSize(width, QLabel::minimumSizeHint().height());
}

bool ElidedLabel::event(QEvent *event)
{
    // Only a cut text is handled here; otherwise QLabel shows its own tool tip.
    if (event->type() == QEvent::ToolTip && isElided()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // visualAlignment mirrors left and right for right-to-left layouts.
    style()->drawItemText(&painter, room,
        int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(), isEnabled(),
        displayedText(), foregroundRole());
}
