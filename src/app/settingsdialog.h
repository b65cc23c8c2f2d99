#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// "Einstellungen": target time, barrier port, decoding mode and password. Created once; its
// lists are built at start and keep their state between showings.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(quint32 foundPorts, const QStringList &deviceNames, int limitTime,
        QWidget *parent = nullptr);

    QComboBox *targetTimeBox() const { return m_targetTimeBox; }
    QComboBox *portBox() const { return m_portBox; }
    QComboBox *decodingBox() const { return m_decodingBox; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QPushButton *okButton() const { return m_ok; }
    // Where the dialog's top-left corner goes when it is shown.
    void setAnchor(const QPoint &topLeft) { m_anchor = topLeft; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateDecodingEnabled();

    QComboBox *m_targetTimeBox;
    QComboBox *m_portBox;
    QComboBox *m_decodingBox;
    QLineEdit *m_passwordEdit;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPoint m_anchor;
};
