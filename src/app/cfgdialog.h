#pragma once

#include <QDialog>

class QComboBox;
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
    QPushButton *okButton() const { return m_ok; }
    // Where the dialog's top-left corner goes when it is shown.
    void setAnchor(const QPoint &topLeft) { m_anchor = topLeft; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cbPortChange();

    QComboBox *m_cbBedienung;
    QComboBox *m_cbPort;
    QComboBox *m_cbAlg;
    QLineEdit *m_ePassword;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPoint m_anchor;
};
