#pragma once

#include "core/barrierguard.h"
#include "core/figurerules.h"

#include <QDialog>

class QComboBox;
class QSpinBox;
class QTimeEdit;

// "Auswertung": where a business day begins, the targets of Zeit 1 and Zeit 2 (Gesamtzeit's is
// the "Bedienungszeit" of the settings), and what is too short to be a car: a Gesamtzeit under
// the minimum, a barrier interrupted for less than its set time.
class FigureSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FigureSettingsDialog(QWidget *parent = nullptr);

    void setSettings(const FigureSettings &settings);
    FigureSettings settings() const;
    void setBarrierGuard(const BarrierGuardSettings &guard);
    BarrierGuardSettings barrierGuard() const;

    QTimeEdit *dayStartEdit() const { return m_dayStart; }
    QComboBox *time1TargetBox() const { return m_time1Target; }
    QComboBox *time2TargetBox() const { return m_time2Target; }
    QSpinBox *guardOrderBox() const { return m_guardOrder; }
    QSpinBox *guardWindowBox() const { return m_guardWindow; }

private:
    QTimeEdit *m_dayStart;
    QComboBox *m_time1Target;
    QComboBox *m_time2Target;
    QSpinBox *m_minimumTotal;
    QSpinBox *m_conspicuousShare;
    QSpinBox *m_guardOrder;
    QSpinBox *m_guardWindow;
    // What the dialog does not show (the dayparts' targets) goes back as it came.
    FigureSettings m_given;
};
