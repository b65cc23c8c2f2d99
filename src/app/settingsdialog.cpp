/*
 * Edits the target time, barrier port, password and warning time, and opens three further dialogs
 * for the centre, the figures and the board. Those dialogs work on copies held here: each is
 * filled from its member before it opens and written back only when accepted. accept() keeps the
 * dialog open while the two passwords differ. At each showing the window is moved to m_anchor, and
 * the move events that follow correct the position once the frame's size is known.
 */
#include "settingsdialog.h"

#include "boardsettingsdialog.h"
#include "centralsettingsdialog.h"
#include "figuresettingsdialog.h"
#include "core/configrules.h"
#include "layoutrules.h"
#include "widgetstyle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

SettingsDialog::SettingsDialog(
    quint32 foundPorts, const QStringList &deviceNames, int limitTime, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CfgDialog"));
    setWindowTitle(tr("Einstellungen"));

    m_targetTimeBox = new QComboBox(this);
    m_targetTimeBox->setObjectName(QStringLiteral("cbBedienung"));
    m_targetTimeBox->setMaxVisibleItems(10);
    m_portBox = new QComboBox(this);
    m_portBox->setObjectName(QStringLiteral("cbPort"));
    m_portBox->setToolTip(tr("LS-Start:4-6, LS-Stop:7-8"));
    m_decodingBox = new QComboBox(this);
    m_decodingBox->setObjectName(QStringLiteral("cbAlg"));
    m_decodingBox->addItems({ tr("Ein"), tr("Aus") });
    // Matches the first port entry, "Keine"; updateDecodingEnabled() opens the box as soon as
    // another port is chosen.
    m_decodingBox->setEnabled(false);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("ePassword"));
    WidgetStyle::maskWithStars(m_passwordEdit);
    m_passwordRepeatEdit = new QLineEdit(this);
    m_passwordRepeatEdit->setObjectName(QStringLiteral("ePasswordRepeat"));
    WidgetStyle::maskWithStars(m_passwordRepeatEdit);

    // The sizes of the design are the least; the fonts of the desktop decide the rest, so that
    // no caption or port name is cut.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 8, 4, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    m_warningMinutesBox = new QSpinBox(this);
    m_warningMinutesBox->setObjectName(QStringLiteral("WarningMinutes"));
    m_warningMinutesBox->setRange(1, 120);
    m_warningMinutesBox->setValue(5);
    m_warningMinutesBox->setSuffix(tr(" min"));
    m_warningMinutesBox->setToolTip(
        tr("Warnung in der Statuszeile, wenn eine Lichtschranke so lange unterbrochen ist "
           "oder sich am Anschluss so lange nichts meldet"));
    // Captions and controls are parallel lists whose index is also the grid row. A new entry needs
    // both lists, the loop's count and the fixed rows below (6 to 10) to be changed together.
    // QT_TR_NOOP only marks the texts; tr() in the loop translates them.
    const char *captions[]
        = { QT_TR_NOOP("Bedienungszeit:"), QT_TR_NOOP("Lichtschranke:"), QT_TR_NOOP("Algorithmus:"),
              QT_TR_NOOP("Password:"), QT_TR_NOOP("Wiederholen:"), QT_TR_NOOP("Warnung nach:") };
    QWidget *controls[] = { m_targetTimeBox, m_portBox, m_decodingBox, m_passwordEdit,
        m_passwordRepeatEdit, m_warningMinutesBox };
    for (int i = 0; i < 6; ++i) {
        auto *label = new QLabel(tr(captions[i]), this);
        label->setBuddy(controls[i]);
        grid->addWidget(label, i, 0);
        controls[i]->setMinimumWidth(62);
        grid->addWidget(controls[i], i, 1);
    }
    m_portBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_mismatch = new QLabel(tr("Die Passwörter stimmen nicht überein."), this);
    m_mismatch->setObjectName(QStringLiteral("PasswordMismatch"));
    WidgetStyle::setTextColor(m_mismatch, Qt::red);
    m_mismatch->setWordWrap(true);
    m_mismatch->hide();
    grid->addWidget(m_mismatch, 6, 0, 1, 2);

    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 7, 0, 1, 2);
    // Below the design's controls, so that none of them moves.
    m_centralButton = new QPushButton(tr("Zentrale..."), this);
    m_centralButton->setObjectName(QStringLiteral("CentralBtn"));
    m_centralButton->setToolTip(tr("Zentrale Datenbank der Filialen"));
    // Push buttons in a dialog are auto-default, so a focused one would take the Enter key.
    // Switched off here and for the two buttons below, Enter stays with OK.
    m_centralButton->setAutoDefault(false);
    grid->addWidget(m_centralButton, 8, 0, 1, 2);
    // Created once and reused for each opening, which is why editCentralSettings() fills it anew
    // every time.
    m_centralDialog = new CentralSettingsDialog(this);
    m_figuresButton = new QPushButton(tr("Auswertung..."), this);
    m_figuresButton->setObjectName(QStringLiteral("FiguresBtn"));
    m_figuresButton->setToolTip(
        tr("Beginn des Geschäftstags, Ziele für Zeit 1 und Zeit 2, "
           "Mindestgesamtzeit und Mindestunterbrechung der Lichtschranken"));
    m_figuresButton->setAutoDefault(false);
    grid->addWidget(m_figuresButton, 9, 0, 1, 2);
    m_figuresDialog = new FigureSettingsDialog(this);
    m_boardButton = new QPushButton(tr("Anzeigetafel..."), this);
    m_boardButton->setObjectName(QStringLiteral("BoardBtn"));
    m_boardButton->setToolTip(tr("Anzeigetafel im Browser und Alarme"));
    m_boardButton->setAutoDefault(false);
    grid->addWidget(m_boardButton, 10, 0, 1, 2);
    m_boardDialog = new BoardSettingsDialog(this);
    // Ties the window to its size hint: it grows when the mismatch line appears and shrinks when
    // it goes, and the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &SettingsDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_centralButton, &QPushButton::clicked, this, &SettingsDialog::editCentralSettings);
    connect(m_figuresButton, &QPushButton::clicked, this, &SettingsDialog::editFigureSettings);
    connect(m_boardButton, &QPushButton::clicked, this, &SettingsDialog::editBoardSettings);
    // The chain starts at OK because showEvent() puts the focus there.
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_targetTimeBox);
    setTabOrder(m_targetTimeBox, m_portBox);
    setTabOrder(m_portBox, m_decodingBox);
    setTabOrder(m_decodingBox, m_passwordEdit);
    setTabOrder(m_passwordEdit, m_passwordRepeatEdit);
    setTabOrder(m_passwordRepeatEdit, m_warningMinutesBox);
    setTabOrder(m_warningMinutesBox, m_centralButton);
    setTabOrder(m_centralButton, m_figuresButton);
    setTabOrder(m_figuresButton, m_boardButton);

    m_portBox->addItems(ConfigRules::PortEntries(foundPorts, deviceNames));
    // The first entry is "no port"; the window says it in the user's language. Reading the
    // choice back finds no port number in either.
    m_portBox->setItemText(0, tr("Keine"));
    m_targetTimeBox->addItems(ConfigRules::TargetTimeEntries());
    // The entries must already be in the box, since an index set on an empty box has no effect.
    m_targetTimeBox->setCurrentIndex(ConfigRules::TargetIndexFor(limitTime));
    // Connected after the box is filled, so the filling itself does not call the slot; showEvent()
    // sets the state once more in any case.
    connect(
        m_portBox, &QComboBox::currentIndexChanged, this, &SettingsDialog::updateDecodingEnabled);
    for (QLineEdit *edit : { m_passwordEdit, m_passwordRepeatEdit }) {
        // textEdited comes only from the user's typing, not from setText() or clear(). With
        // textChanged the clear() in accept() would hide the warning it has just shown.
        connect(edit, &QLineEdit::textEdited, m_mismatch, &QWidget::hide);
    }
}

void SettingsDialog::setPassword(const QString &password)
{
    // Both fields get the same text, so an untouched password passes the comparison in accept().
    m_passwordEdit->setText(password);
    m_passwordRepeatEdit->setText(password);
    m_mismatch->hide();
}

void SettingsDialog::accept()
{
    // On a mismatch only the repetition is cleared and focused; the first entry stays, and the
    // dialog remains open because the base accept() is not reached.
    if (m_passwordEdit->text() != m_passwordRepeatEdit->text()) {
        m_mismatch->show();
        m_passwordRepeatEdit->clear();
        m_passwordRepeatEdit->setFocus();
        return;
    }
    QDialog::accept();
}

void SettingsDialog::editCentralSettings()
{
    // Filling from the member discards whatever an earlier, cancelled opening left in the fields.
    m_centralDialog->setSettings(m_central);
    if (m_centralDialog->exec() == QDialog::Accepted) {
        m_central = m_centralDialog->settings();
    }
}

void SettingsDialog::editFigureSettings()
{
    m_figuresDialog->setSettings(m_figures);
    // The barrier guard travels beside the figure settings; both are handed over and taken back
    // together, so cancelling leaves both unchanged.
    m_figuresDialog->setBarrierGuard(m_guard);
    if (m_figuresDialog->exec() == QDialog::Accepted) {
        m_figures = m_figuresDialog->settings();
        m_guard = m_figuresDialog->barrierGuard();
    }
}

void SettingsDialog::editBoardSettings()
{
    m_boardDialog->setSettings(m_board);
    if (m_boardDialog->exec() == QDialog::Accepted) {
        m_board = m_boardDialog->settings();
    }
}

void SettingsDialog::updateDecodingEnabled()
{
    // Index 0 is the entry without a port, for which there is nothing to decode.
    m_decodingBox->setEnabled(m_portBox->currentIndex() != 0);
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    m_portBox->setEnabled(true);
    m_decodingBox->setEnabled(m_portBox->currentIndex() != 0);
    m_mismatch->hide();
    // Set before the move, so that the move events it causes already reach placeFrameAtAnchor().
    m_placing = true;
    move(m_anchor);
    m_ok->setFocus();
    QDialog::showEvent(event);
}

void SettingsDialog::hideEvent(QHideEvent *event)
{
    // A dialog hidden before its frame was known stops waiting for it; the next showing starts
    // over.
    m_placing = false;
    QDialog::hideEvent(event);
}

void SettingsDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    // True only from the showing until the frame was measured once, so later moves by the user are
    // left alone.
    if (m_placing) {
        placeFrameAtAnchor();
    }
}

void SettingsDialog::placeFrameAtAnchor()
{
    // A window manager adds its frame only after the window was shown; until then the client
    // area may sit where the frame belongs, and the title bar would cover the toolbar.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // The frame's width on each side: with the frame at (100, 100) and the client area at (108,
    // 131) the left margin is 8 and the top margin 31.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
        frame.right() - client.right(), frame.bottom() - client.bottom());
    // Without margins there is no frame yet; m_placing stays true, and the next move event tries
    // again.
    if (margins.isNull()) {
        return;
    }
    // Cleared before setGeometry(), which causes a move event itself and would otherwise lead back
    // into this method.
    m_placing = false;
    // A frame that already sits at the anchor is not touched; otherwise the client area is
    // shifted, keeping its size, so that the frame's corner meets the anchor.
    if (frame.topLeft() != m_anchor) {
        setGeometry(LayoutRules::ClientGeometryForFrameAt(m_anchor, client.size(), margins));
    }
}
