/*
 * Lets the user pick one reason for a removal and hands it back as a CarRemoval, with a note when
 * the reason is "Sonstiges". Each change of a button or of the text runs updateAcceptable(), which
 * asks removal() whether the choice is complete and enables the OK button accordingly. The same
 * check thus decides both the button and the result.
 */
#include "removalreasondialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The order is that of the buttons, index by index with m_reasons, so both need the same length.
// Other must stay last, because updateAcceptable() takes the last button for it.
constexpr RemovalReason kReasons[] = { RemovalReason::Mismeasured, RemovalReason::TestVehicle,
    RemovalReason::Duplicate, RemovalReason::Other };

// A free text is kept as the user's words, on one line and of a size a report can show.
constexpr int kNoteLength = 200;

} // namespace

// The reports name a reason in German (Statistics::RemovalReasonText); the windows speak the
// user's language.
QString RemovalReasonDialog::reasonText(RemovalReason reason)
{
    switch (reason) {
    case RemovalReason::Mismeasured:
        return tr("Fehlmessung");
    case RemovalReason::TestVehicle:
        return tr("Testfahrzeug");
    case RemovalReason::Duplicate:
        return tr("doppelt erfasst");
    case RemovalReason::Other:
        return tr("Sonstiges");
    case RemovalReason::None:
        break;
    }
    return QString();
}

RemovalReasonDialog::RemovalReasonDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("removalReasonDialog"));
    setWindowTitle(tr("Zeile entfernen"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr(
        "Warum wird das Fahrzeug entfernt? Es bleibt mit dem Grund im Archiv und zählt in keiner "
        "Auswertung.")));
    for (size_t i = 0; i < m_reasons.size(); ++i) {
        m_reasons[i] = new QRadioButton(reasonText(kReasons[i]), this);
        m_reasons[i]->setObjectName(QStringLiteral("reason%1").arg(int(kReasons[i])));
        layout->addWidget(m_reasons[i]);
        connect(m_reasons[i], &QRadioButton::toggled, this, &RemovalReasonDialog::updateAcceptable);
    }
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("reasonNote"));
    m_note->setMaxLength(kNoteLength);
    m_note->setPlaceholderText(tr("Grund"));
    layout->addWidget(m_note);
    connect(m_note, &QLineEdit::textChanged, this, &RemovalReasonDialog::updateAcceptable);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("Entfernen"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Has to come last: choosing a reason runs updateAcceptable(), which uses both m_note and
    // m_buttons.
    reset();
}

void RemovalReasonDialog::reset()
{
    m_note->clear();
    choose(RemovalReason::Mismeasured);
}

void RemovalReasonDialog::choose(RemovalReason reason)
{
    for (size_t i = 0; i < m_reasons.size(); ++i) {
        if (kReasons[i] == reason) {
            // Buttons with the same parent exclude each other, so the previous choice is switched
            // off by Qt. A reason without a button, such as None, leaves the choice as it was.
            m_reasons[i]->setChecked(true);
        }
    }
    // Called directly as well, since toggled is not emitted when the reason was already chosen.
    updateAcceptable();
}

std::optional<CarRemoval> RemovalReasonDialog::removal() const
{
    CarRemoval removal;
    for (size_t i = 0; i < m_reasons.size(); ++i) {
        if (m_reasons[i]->isChecked()) {
            removal.reason = kReasons[i];
        }
    }
    if (removal.reason == RemovalReason::Other) {
        // Control characters (a pasted line break, a tab) have no place in a one-line reason.
        QString note;
        for (const QChar c : m_note->text()) {
            note += c.category() == QChar::Other_Control ? QLatin1Char(' ') : c;
        }
        // Trims the ends and joins runs of blanks, so a pasted "a", line break, "b" becomes "a b".
        // A note of blanks alone becomes empty and counts as missing.
        removal.note = note.simplified();
        if (removal.note.isEmpty()) {
            return std::nullopt;
        }
    }
    if (removal.reason == RemovalReason::None) {
        return std::nullopt;
    }
    return removal;
}

void RemovalReasonDialog::updateAcceptable()
{
    const bool other = m_reasons.back()->isChecked();
    // The text is only locked, not cleared: it returns with "Sonstiges", and removal() ignores it
    // for the other reasons.
    m_note->setEnabled(other);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(removal().has_value());
}
