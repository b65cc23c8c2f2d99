/*
 * Asks for the target time, the port of the light barrier and the password, and puts its window
 * frame at a given anchor point. The constructor fills the lists, and closing with OK is held back
 * until both password fields agree. Placing runs over several events: showing the dialog starts
 * it, and move events repeat it until the window manager's frame is known. After that the user can
 * move the window freely.
 */
#include "cfgdialog.h"

#include "core/configrules.h"
#include "layoutrules.h"
#include "widgetstyle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TCfgDialog::TCfgDialog(
    quint32 foundPorts, const QStringList &deviceNames, int limitTime, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CfgDialog"));
    setWindowTitle(QStringLiteral("Einstellungen"));

    m_cbBedienung = new QComboBox(this);
    m_cbBedienung->setObjectName(QStringLiteral("cbBedienung"));
    m_cbBedienung->setMaxVisibleItems(10);
    m_cbPort = new QComboBox(this);
    m_cbPort->setObjectName(QStringLiteral("cbPort"));
    m_cbPort->setToolTip(QStringLiteral("LS-Start:4-6, LS-Stop:7-8"));
    m_cbAlg = new QComboBox(this);
    m_cbAlg->setObjectName(QStringLiteral("cbAlg"));
    m_cbAlg->addItems({ QStringLiteral("Ein"), QStringLiteral("Aus") });
    m_cbAlg->setEnabled(false);
    m_ePassword = new QLineEdit(this);
    m_ePassword->setObjectName(QStringLiteral("ePassword"));
    WidgetStyle::maskWithStars(m_ePassword);
    m_ePasswordRepeat = new QLineEdit(this);
    m_ePasswordRepeat->setObjectName(QStringLiteral("ePasswordRepeat"));
    WidgetStyle::maskWithStars(m_ePasswordRepeat);

    // The sizes of the design are the least; the fonts of the desktop decide the rest, so that
    // no caption or port name is cut.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 8, 4, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // Captions and controls belong together by index. A further row also needs a higher loop bound
    // and new row numbers for the message and the buttons below.
    const char *captions[]
        = { "Bedienungszeit:", "Lichtschranke:", "Algorithmus:", "Password:", "Wiederholen:" };
    QWidget *controls[] = { m_cbBedienung, m_cbPort, m_cbAlg, m_ePassword, m_ePasswordRepeat };
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(QString::fromUtf8(captions[i]), this);
        label->setBuddy(controls[i]);
        grid->addWidget(label, i, 0);
        controls[i]->setMinimumWidth(62);
        grid->addWidget(controls[i], i, 1);
    }
    m_cbPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_mismatch = new QLabel(QStringLiteral("Die Passwörter stimmen nicht überein."), this);
    m_mismatch->setObjectName(QStringLiteral("PasswordMismatch"));
    WidgetStyle::setTextColor(m_mismatch, Qt::red);
    m_mismatch->setWordWrap(true);
    m_mismatch->hide();
    grid->addWidget(m_mismatch, 5, 0, 1, 2);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 6, 0, 1, 2);
    // Keeps the dialog at the size its layout asks for: the user cannot resize it, and it grows
    // when the mismatch message appears.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &TCfgDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each call puts the second widget right after the first, so the calls must follow the chain
    // from OK through to the repeated password.
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_cbBedienung);
    setTabOrder(m_cbBedienung, m_cbPort);
    setTabOrder(m_cbPort, m_cbAlg);
    setTabOrder(m_cbAlg, m_ePassword);
    setTabOrder(m_ePassword, m_ePasswordRepeat);

    m_cbPort->addItems(ConfigRules::PortEntries(foundPorts, deviceNames));
    m_cbBedienung->addItems(ConfigRules::TargetTimeEntries());
    m_cbBedienung->setCurrentIndex(ConfigRules::TargetIndexFor(limitTime));
    // Connected after the lists are filled, so selecting the first port while adding entries does
    // not call cbPortChange().
    connect(m_cbPort, &QComboBox::currentIndexChanged, this, &TCfgDialog::cbPortChange);
    for (QLineEdit *edit : { m_ePassword, m_ePasswordRepeat }) {
        // textEdited reports typing alone. The clear() in accept() does not send it, so the
        // message shown there stays until the user types.
        connect(edit, &QLineEdit::textEdited, m_mismatch, &QWidget::hide);
    }
}

// Fills both fields alike, so OK passes the comparison when the password is left unchanged.
void TCfgDialog::setPassword(const QString &password)
{
    m_ePassword->setText(password);
    m_ePasswordRepeat->setText(password);
    m_mismatch->hide();
}

// Replaces QDialog's accept(), so a mismatch keeps the dialog open. The first entry is kept and
// the repetition has to be typed again; two empty fields count as equal.
void TCfgDialog::accept()
{
    if (m_ePassword->text() != m_ePasswordRepeat->text()) {
        m_mismatch->show();
        m_ePasswordRepeat->clear();
        m_ePasswordRepeat->setFocus();
        return;
    }
    QDialog::accept();
}

// The algorithm can be chosen unless the first port entry is selected; showEvent() applies the
// same rule.
void TCfgDialog::cbPortChange()
{
    m_cbAlg->setEnabled(m_cbPort->currentIndex() != 0);
}

void TCfgDialog::showEvent(QShowEvent *event)
{
    m_cbPort->setEnabled(true);
    m_cbAlg->setEnabled(m_cbPort->currentIndex() != 0);
    m_mismatch->hide();
    // Set before move(), so that a move event caused by it already counts as placing.
    m_placing = true;
    move(m_anchor);
    m_ok->setFocus();
    QDialog::showEvent(event);
}

void TCfgDialog::hideEvent(QHideEvent *event)
{
    // A dialog hidden before its frame was known must not go on placing itself; the next showing
    // starts afresh.
    m_placing = false;
    QDialog::hideEvent(event);
}

void TCfgDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    if (m_placing) {
        placeFrameAtAnchor();
    }
}

void TCfgDialog::placeFrameAtAnchor()
{
    // A window manager adds its frame only after the window was shown; until then the client
    // area may sit where the frame belongs, and the title bar would cover the toolbar.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
        frame.right() - client.right(), frame.bottom() - client.bottom());
    // No margins means there is no frame yet. Placing stays on, and the next move event tries
    // again.
    if (margins.isNull()) {
        return;
    }
    // Cleared before setGeometry(), whose own move event would otherwise lead back into this
    // method.
    m_placing = false;
    if (frame.topLeft() != m_anchor) {
        // With the anchor at (10, 50), a left border of 4 and a title bar of 30, the client area
        // belongs at (14, 80) for the frame's corner to meet the anchor.
        setGeometry(LayoutRules::ClientGeometryForFrameAt(m_anchor, client.size(), margins));
    }
}
