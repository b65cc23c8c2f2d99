#pragma once

#include "protocol/carvalues.h"

#include <QDialog>

#include <array>
#include <optional>

class QLineEdit;
class QRadioButton;
class QDialogButtonBox;

// Asks why a car is removed from the protocol: the removed car stays in the history with its
// reason, and the figures tell how many were removed.
class RemovalReasonDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RemovalReasonDialog(QWidget *parent = nullptr);

    // The reason chosen, or nothing while "Sonstiges" has no text.
    std::optional<CarRemoval> removal() const;
    // Starts over with the first reason chosen and no text.
    void reset();
    void choose(RemovalReason reason);
    QLineEdit *noteEdit() const { return m_note; }

    // The reasons as the dialog, the archive and the reports name them.
    static QString reasonText(RemovalReason reason);

private:
    void updateAcceptable();

    std::array<QRadioButton *, 4> m_reasons {};
    QLineEdit *m_note = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
