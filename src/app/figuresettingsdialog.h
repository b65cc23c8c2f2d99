#pragma once

#include "core/figurerules.h"

#include <QDialog>

class QComboBox;
class QSpinBox;
class QTimeEdit;

// "Auswertung": where a business day begins, and the targets of Zeit 1 and Zeit 2 (Gesamtzeit's
// is the "Bedienungszeit" of the settings).
class FigureSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FigureSettingsDialog(QWidget *parent = nullptr);

    void setSettings(const FigureSettings &settings);
    FigureSettings settings() const;

    QTimeEdit *dayStartEdit() const { return m_dayStart; }
    QComboBox *time1TargetBox() const { return m_time1Target; }
    QComboBox *time2TargetBox() const { return m_time2Target; }

private:
    QTimeEdit *m_dayStart;
    QComboBox *m_time1Target;
    QComboBox *m_time2Target;
    QSpinBox *m_minimumTotal;
    QSpinBox *m_conspicuousShare;
};
