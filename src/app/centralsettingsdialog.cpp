/*
 * Lets the user edit the settings of the central database and asks what to do with cars recorded
 * before it was set up. The caller fills the dialog from a settings object, runs it and reads a
 * new object back; the dialog itself stores nothing. Certificate and encryption mode are tied
 * together: entering a certificate can raise the mode. The question about earlier cars is a
 * separate message box that shares the dialog's translations.
 */
#include "centralsettingsdialog.h"

#include "widgetstyle.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace {

// libpq's sslmode words, each with what it means for the user.
const std::pair<const char *, const char *> kSslModes[] = {
    { "disable", QT_TRANSLATE_NOOP("CentralSettingsDialog", "Keine Verschlüsselung") },
    { "allow", QT_TRANSLATE_NOOP("CentralSettingsDialog", "Nur wenn der Server sie verlangt") },
    { "prefer", QT_TRANSLATE_NOOP("CentralSettingsDialog", "Wenn der Server sie anbietet") },
    { "require", QT_TRANSLATE_NOOP("CentralSettingsDialog", "Immer verschlüsseln") },
    { "verify-ca", QT_TRANSLATE_NOOP("CentralSettingsDialog", "Immer, Zertifikat prüfen") },
    { "verify-full",
        QT_TRANSLATE_NOOP("CentralSettingsDialog", "Immer, Zertifikat und Servername prüfen") },
};

// The parent owns the field. The object name is what findChild() and style sheets go by, so
// renaming one can break them.
QLineEdit *lineEdit(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(220);
    return edit;
}

} // namespace

CentralSettingsDialog::CentralSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CentralSettingsDialog"));
    setWindowTitle(tr("Zentrale"));

    m_host = lineEdit(this, QStringLiteral("CentralHost"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("CentralPort"));
    m_port->setRange(1, 65535);
    // Taken from a default settings object, so the default port is not written down a second time.
    m_port->setValue(CentralSettings().port);
    m_database = lineEdit(this, QStringLiteral("CentralDatabase"));
    m_user = lineEdit(this, QStringLiteral("CentralUser"));
    m_password = lineEdit(this, QStringLiteral("CentralPassword"));
    WidgetStyle::maskWithStars(m_password);
    m_sslMode = new QComboBox(this);
    m_sslMode->setObjectName(QStringLiteral("CentralSslMode"));
    // The user sees the translated text while the item's data keeps the libpq word. settings()
    // reads the data, so the stored mode depends neither on the language nor on the order of the
    // list. The table merely marks its texts for translation; tr() looks them up here.
    for (const auto &[mode, text] : kSslModes) {
        m_sslMode->addItem(tr(text), QString::fromLatin1(mode));
    }
    m_caCertificate = lineEdit(this, QStringLiteral("CentralCaCertificate"));
    m_caCertificate->setPlaceholderText(tr("Datei der Kette (PEM)"));
    auto *chooseCa = new QPushButton(QStringLiteral("…"), this);
    chooseCa->setObjectName(QStringLiteral("CentralChooseCaCertificate"));
    // With the chain's CA at hand the server is verified, unless the chain chose a mode itself.
    const auto verifyWithCa = [this] {
        // A mode equal to the default of CentralSettings counts as not chosen; another one stays
        // as it is. Once the mode has been raised, further typing leaves it alone, and emptying
        // the field does not lower it again.
        if (!m_caCertificate->text().trimmed().isEmpty()
            && m_sslMode->currentData().toString() == CentralSettings().sslMode) {
            m_sslMode->setCurrentIndex(m_sslMode->findData(QStringLiteral("verify-full")));
        }
    };
    // textEdited comes from typing and not from setText(). Loading stored settings with a
    // certificate therefore leaves their mode untouched; textChanged would override it.
    connect(m_caCertificate, &QLineEdit::textEdited, this, verifyWithCa);
    connect(chooseCa, &QPushButton::clicked, this, [this, verifyWithCa] {
        const QString file = QFileDialog::getOpenFileName(this, tr("CA-Zertifikat wählen"),
            m_caCertificate->text(), tr("Zertifikate (*.crt *.pem);;Alle Dateien (*)"));
        // Cancelling the file dialog returns an empty name, and the certificate entered before is
        // kept.
        if (!file.isEmpty()) {
            m_caCertificate->setText(file);
            // setText() sends no textEdited, so the mode has to be adjusted by hand after a file
            // was chosen.
            verifyWithCa();
        }
    });
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caCertificate, 1);
    caRow->addWidget(chooseCa);
    m_site = lineEdit(this, QStringLiteral("CentralSite"));
    m_lane = lineEdit(this, QStringLiteral("CentralLane"));
    m_reportUser = lineEdit(this, QStringLiteral("CentralReportUser"));
    m_reportUser->setPlaceholderText(tr("wie Benutzer"));
    m_reportPassword = lineEdit(this, QStringLiteral("CentralReportPassword"));
    WidgetStyle::maskWithStars(m_reportPassword);

    auto *form = new QFormLayout(this);
    auto *note = new QLabel(tr("Ohne Server, Datenbank, Benutzer, Filiale und Linie "
                               "sendet lanetimer nichts an die Zentrale."),
        this);
    note->setWordWrap(true);
    form->addRow(note);
    form->addRow(tr("Server:"), m_host);
    form->addRow(tr("Port:"), m_port);
    form->addRow(tr("Datenbank:"), m_database);
    form->addRow(tr("Benutzer:"), m_user);
    form->addRow(tr("Passwort:"), m_password);
    form->addRow(tr("Verschlüsselung:"), m_sslMode);
    form->addRow(tr("CA-Zertifikat:"), caRow);
    form->addRow(tr("Filiale:"), m_site);
    form->addRow(tr("Linie:"), m_lane);
    form->addRow(tr("Auswertung, Benutzer:"), m_reportUser);
    form->addRow(tr("Auswertung, Passwort:"), m_reportPassword);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The captions are set here so that they come from the program's own translations and not from
    // Qt's.
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    form->addRow(buttons);
    // OK closes the dialog without checking the fields. Leaving some empty is allowed, as the note
    // at the top tells the user.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Fills each field from the given settings, replacing what was typed. The spin box pulls a port
// outside its range to the nearest limit, so 0 would show as 1.
void CentralSettingsDialog::setSettings(const CentralSettings &s)
{
    m_host->setText(s.host);
    m_port->setValue(s.port);
    m_database->setText(s.database);
    m_user->setText(s.user);
    m_password->setText(s.password);
    // findData() gives -1 for a word that is not in the table. Selecting -1 would leave the box
    // blank and make settings() return an empty mode, so the default is selected instead.
    const int mode = m_sslMode->findData(s.sslMode);
    m_sslMode->setCurrentIndex(
        mode >= 0 ? mode : m_sslMode->findData(CentralSettings().sslMode));
    m_caCertificate->setText(s.caCertificate);
    m_site->setText(s.site);
    m_lane->setText(s.lane);
    m_reportUser->setText(s.reportUser);
    m_reportPassword->setText(s.reportPassword);
}

// Builds a fresh object from the fields. Something in CentralSettings that has no field here comes
// back with its default, not with the value passed to setSettings().
CentralSettings CentralSettingsDialog::settings() const
{
    CentralSettings s;
    s.host = m_host->text().trimmed();
    s.port = m_port->value();
    s.database = m_database->text().trimmed();
    s.user = m_user->text().trimmed();
    // Passwords are not trimmed, since a space at either end may belong to them.
    s.password = m_password->text();
    s.sslMode = m_sslMode->currentData().toString();
    s.caCertificate = m_caCertificate->text().trimmed();
    // Names are kept as typed (quotes, markup, any script); only the ends are trimmed.
    s.site = m_site->text().trimmed();
    s.lane = m_lane->text().trimmed();
    s.reportUser = m_reportUser->text().trimmed();
    s.reportPassword = m_reportPassword->text();
    return s;
}

// Blocks until the user has answered. The texts are looked up through CentralSettingsDialog
// because this class is no QObject and has no tr() of its own.
bool PastQuestionBox::sendPast(int cars)
{
    // German needs a sentence of its own for one car, as verb and pronoun change too; 12 cars take
    // the second text with the number put in.
    const QString text = cars == 1
        ? CentralSettingsDialog::tr(
            "Diese Linie hat 1 Fahrzeug von vor der Einrichtung der Zentrale. "
            "Soll es ebenfalls an die Zentrale gesendet werden?")
        : CentralSettingsDialog::tr(
            "Diese Linie hat %1 Fahrzeuge von vor der Einrichtung der Zentrale. "
            "Sollen sie ebenfalls an die Zentrale gesendet werden?")
              .arg(cars);
    QMessageBox box(QMessageBox::Question, CentralSettingsDialog::tr("Zentrale"), text,
        QMessageBox::Yes | QMessageBox::No, m_parent);
    box.button(QMessageBox::Yes)->setText(CentralSettingsDialog::tr("Senden"));
    box.button(QMessageBox::No)->setText(CentralSettingsDialog::tr("Nicht senden"));
    // Enter sends the cars. Escape or closing the box counts as No, because Qt takes a single
    // button with the No role as the way out.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}
