#pragma once

#include "boardsettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

// "Anzeigetafel": the board in a browser (port and token) and the alerts.
class BoardSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BoardSettingsDialog(QWidget *parent = nullptr);

    void setSettings(const BoardSettings &settings);
    BoardSettings settings() const;

    QCheckBox *httpBox() const { return m_http; }
    QSpinBox *portBox() const { return m_port; }
    QLineEdit *tokenEdit() const { return m_token; }

public slots:
    // A server switched on without a token gets a new one, shown before OK takes it: it never
    // serves without.
    void accept() override;

private:
    void updateEnabled();

    QCheckBox *m_http;
    QSpinBox *m_port;
    QLineEdit *m_token;
    QCheckBox *m_showToken;
    QCheckBox *m_overGoal;
    QCheckBox *m_queue;
    QSpinBox *m_queueLength;
    QCheckBox *m_barrier;
    QCheckBox *m_sound;
};
