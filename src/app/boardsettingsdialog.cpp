/*
 * Shows the board settings in a form and gives them back, without saving anything itself. The
 * caller fills the form with setSettings(), runs the dialog and reads settings() once it was
 * accepted. Two check boxes govern whether the number fields belonging to them can be edited. OK
 * passes through accept(), which may fill in a token and keep the dialog open for another look.
 */
#include "boardsettingsdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

BoardSettingsDialog::BoardSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BoardSettingsDialog"));
    setWindowTitle(tr("Anzeigetafel"));

    auto *web = new QGroupBox(tr("Anzeigetafel im Browser"), this);
    m_http = new QCheckBox(tr("Im Netzwerk der Filiale anbieten"), web);
    m_http->setObjectName(QStringLiteral("HttpEnabled"));
    m_http->setToolTip(
        tr("Telefone und Büro-PCs zeigen die Anzeigetafel unter http://<dieser PC>:<Port>/"
           "?token=<Zugangsschlüssel>; ohne den Schlüssel zeigt lanetimer nichts."));
    m_port = new QSpinBox(web);
    m_port->setObjectName(QStringLiteral("HttpPort"));
    // The same limits as BoardSettingsStore applies on reading; a wider range here would let the
    // user save a value that is dropped at the next read.
    m_port->setRange(1, 65535);
    m_token = new QLineEdit(web);
    m_token->setObjectName(QStringLiteral("HttpToken"));
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setMinimumWidth(220);
    auto *newToken = new QPushButton(tr("Neu"), web);
    newToken->setObjectName(QStringLiteral("NewTokenBtn"));
    newToken->setToolTip(tr("Einen neuen Zugangsschlüssel erzeugen"));
    // A button in a dialog becomes the default one while it has the focus; without this, Enter
    // could replace the token instead of confirming the dialog.
    newToken->setAutoDefault(false);
    m_showToken = new QCheckBox(tr("Schlüssel anzeigen"), web);
    auto *tokenRow = new QHBoxLayout;
    tokenRow->addWidget(m_token, 1);
    tokenRow->addWidget(newToken);
    auto *webForm = new QFormLayout(web);
    webForm->addRow(m_http);
    webForm->addRow(tr("Port:"), m_port);
    webForm->addRow(tr("Zugangsschlüssel:"), tokenRow);
    webForm->addRow(QString(), m_showToken);

    auto *alerts = new QGroupBox(tr("Alarme"), this);
    m_overGoal = new QCheckBox(tr("Fahrzeug über der Bedienungszeit"), alerts);
    m_overGoal->setObjectName(QStringLiteral("AlertOverGoal"));
    m_queue = new QCheckBox(tr("Warteschlange ab"), alerts);
    m_queue->setObjectName(QStringLiteral("AlertQueue"));
    m_queueLength = new QSpinBox(alerts);
    m_queueLength->setObjectName(QStringLiteral("AlertQueueLength"));
    m_queueLength->setRange(1, 99);
    m_queueLength->setSuffix(tr(" Fahrzeugen"));
    auto *queueRow = new QHBoxLayout;
    queueRow->addWidget(m_queue);
    queueRow->addWidget(m_queueLength);
    queueRow->addStretch(1);
    m_barrier = new QCheckBox(tr("Lichtschranke blockiert oder ohne Signal"), alerts);
    m_barrier->setObjectName(QStringLiteral("AlertBarrier"));
    m_sound = new QCheckBox(tr("Alarme mit Ton"), alerts);
    m_sound->setObjectName(QStringLiteral("AlertSound"));
    auto *alertsLayout = new QVBoxLayout(alerts);
    alertsLayout->addWidget(m_overGoal);
    alertsLayout->addLayout(queueRow);
    alertsLayout->addWidget(m_barrier);
    alertsLayout->addWidget(m_sound);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(web);
    layout->addWidget(alerts);
    layout->addWidget(buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttons, &QDialogButtonBox::accepted, this, &BoardSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(newToken, &QPushButton::clicked, this,
        [this] { m_token->setText(BoardSettingsStore::NewToken()); });
    // The box changes only how the token is displayed; the text in the field stays the same.
    connect(m_showToken, &QCheckBox::toggled, this, [this](bool shown) {
        m_token->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(m_http, &QCheckBox::toggled, this, &BoardSettingsDialog::updateEnabled);
    connect(m_queue, &QCheckBox::toggled, this, &BoardSettingsDialog::updateEnabled);
}

// Loads the values into the form, with the token hidden again even if it was visible when the
// dialog was last used.
void BoardSettingsDialog::setSettings(const BoardSettings &s)
{
    m_http->setChecked(s.httpEnabled);
    m_port->setValue(s.httpPort);
    m_token->setText(s.token);
    m_showToken->setChecked(false);
    m_overGoal->setChecked(s.alerts.overGoal);
    m_queue->setChecked(s.alerts.queue);
    m_queueLength->setValue(s.alerts.queueLength);
    m_barrier->setChecked(s.alerts.barrier);
    m_sound->setChecked(s.alerts.sound);
    // Needed in addition to the connections: toggled is sent only on a change, so when both boxes
    // are off already and stay off, the number fields would otherwise remain enabled.
    updateEnabled();
}

// Reads the fields whether they are enabled or not, so the port and the queue length survive while
// their boxes are off. The token loses blanks at both ends, as they easily slip in when it is
// pasted.
BoardSettings BoardSettingsDialog::settings() const
{
    BoardSettings s;
    s.httpEnabled = m_http->isChecked();
    s.httpPort = quint16(m_port->value());
    s.token = m_token->text().trimmed();
    s.alerts.overGoal = m_overGoal->isChecked();
    s.alerts.queue = m_queue->isChecked();
    s.alerts.queueLength = m_queueLength->value();
    s.alerts.barrier = m_barrier->isChecked();
    s.alerts.sound = m_sound->isChecked();
    return s;
}

// With the server on and no token, the first OK only fills the field and leaves the dialog open;
// the second finds a token and closes it. A field with nothing but blanks counts as empty, in line
// with settings(), which trims. With the server off, an empty token is accepted.
void BoardSettingsDialog::accept()
{
    if (m_http->isChecked() && m_token->text().trimmed().isEmpty()) {
        // Shown before it is taken: the browsers will need it.
        m_token->setText(BoardSettingsStore::NewToken());
        // Checking the box sends toggled, and the connected lambda then turns the field to plain
        // text.
        m_showToken->setChecked(true);
        return;
    }
    QDialog::accept();
}

void BoardSettingsDialog::updateEnabled()
{
    m_port->setEnabled(m_http->isChecked());
    m_queueLength->setEnabled(m_queue->isChecked());
}
