#pragma once

#include "boardsettings.h"
#include "central/centralsettings.h"
#include "core/barrierguard.h"
#include "core/figurerules.h"

#include <QDialog>

class BoardSettingsDialog;
class CentralSettingsDialog;
class FigureSettingsDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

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
    QLineEdit *passwordRepeatEdit() const { return m_passwordRepeatEdit; }
    QPushButton *okButton() const { return m_ok; }
    // Minutes after which a blocked or silent barrier is warned about.
    QSpinBox *warningMinutesBox() const { return m_warningMinutesBox; }
    // Puts the current password into both fields.
    void setPassword(const QString &password);
    // The central database's settings, edited in their own dialog behind "Zentrale..."; taken
    // with this dialog's OK.
    void setCentralSettings(const CentralSettings &settings) { m_central = settings; }
    CentralSettings centralSettings() const { return m_central; }
    QPushButton *centralButton() const { return m_centralButton; }
    CentralSettingsDialog *centralDialog() const { return m_centralDialog; }
    // Business day and segment targets, edited behind "Auswertung..."; taken with this dialog's OK.
    void setFigureSettings(const FigureSettings &settings) { m_figures = settings; }
    FigureSettings figureSettings() const { return m_figures; }
    // The barrier guard, edited behind "Auswertung..." too.
    void setBarrierGuard(const BarrierGuardSettings &guard) { m_guard = guard; }
    BarrierGuardSettings barrierGuard() const { return m_guard; }
    QPushButton *figuresButton() const { return m_figuresButton; }
    FigureSettingsDialog *figuresDialog() const { return m_figuresDialog; }
    // The board in a browser and the alerts, edited behind "Anzeigetafel..."; taken with this
    // dialog's OK.
    void setBoardSettings(const BoardSettings &settings) { m_board = settings; }
    BoardSettings boardSettings() const { return m_board; }
    QPushButton *boardButton() const { return m_boardButton; }
    BoardSettingsDialog *boardDialog() const { return m_boardDialog; }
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
    void updateDecodingEnabled();
    void editCentralSettings();
    void editFigureSettings();
    void editBoardSettings();
    void placeFrameAtAnchor();

    QComboBox *m_targetTimeBox;
    QComboBox *m_portBox;
    QComboBox *m_decodingBox;
    QLineEdit *m_passwordEdit;
    QLineEdit *m_passwordRepeatEdit;
    QLabel *m_mismatch;
    QSpinBox *m_warningMinutesBox;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_centralButton;
    CentralSettingsDialog *m_centralDialog;
    CentralSettings m_central;
    QPushButton *m_figuresButton;
    FigureSettingsDialog *m_figuresDialog;
    QPushButton *m_boardButton;
    BoardSettingsDialog *m_boardDialog;
    BoardSettings m_board;
    FigureSettings m_figures;
    BarrierGuardSettings m_guard;
    QPoint m_anchor;
    bool m_placing = false;
};
