#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Einstellungen": target time, barrier port, decoding mode and password. Created once; its
// lists are built at start and keep their state between showings.
class TCfgDialog : public QDialog
{
    Q_OBJECT

public:
    TCfgDialog(quint32 foundPorts, const QStringList &deviceNames, int limitTime,
        QWidget *parent = nullptr);

    QComboBox *cbBedienung() const { return m_cbBedienung; }
    QComboBox *cbPort() const { return m_cbPort; }
    QComboBox *cbAlg() const { return m_cbAlg; }
    QLineEdit *ePassword() const { return m_ePassword; }
    QLineEdit *ePasswordRepeat() const { return m_ePasswordRepeat; }
    QPushButton *okButton() const { return m_ok; }
    // Puts the current password into both fields.
    void setPassword(const QString &password);
    // Where the dialog's frame (title bar included) goes when it is shown.
    void setAnchor(const QPoint &topLeft) { m_anchor = topLeft; }

public slots:
    // A password is taken only when it was typed the same twice; a typo would lock the user out.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void cbPortChange();
    void placeFrameAtAnchor();

    QComboBox *m_cbBedienung;
    QComboBox *m_cbPort;
    QComboBox *m_cbAlg;
    QLineEdit *m_ePassword;
    QLineEdit *m_ePasswordRepeat;
    QLabel *m_mismatch;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPoint m_anchor;
    bool m_placing = false;
};
