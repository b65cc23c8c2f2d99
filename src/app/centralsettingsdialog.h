#pragma once

#include "central/centralsettings.h"
#include "central/pastcars.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

// "Zentrale": where the chain's central database is, the logins for sending and for reading
// across sites, and the names of this site and lane.
class CentralSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CentralSettingsDialog(QWidget *parent = nullptr);

    void setSettings(const CentralSettings &settings);
    CentralSettings settings() const;

    QLineEdit *hostEdit() const { return m_host; }
    QSpinBox *portBox() const { return m_port; }
    QLineEdit *databaseEdit() const { return m_database; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QComboBox *sslModeBox() const { return m_sslMode; }
    QLineEdit *caCertificateEdit() const { return m_caCertificate; }
    QLineEdit *siteEdit() const { return m_site; }
    QLineEdit *laneEdit() const { return m_lane; }
    QLineEdit *reportUserEdit() const { return m_reportUser; }
    QLineEdit *reportPasswordEdit() const { return m_reportPassword; }

private:
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_database;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QComboBox *m_sslMode;
    QLineEdit *m_caCertificate;
    QLineEdit *m_site;
    QLineEdit *m_lane;
    QLineEdit *m_reportUser;
    QLineEdit *m_reportPassword;
};

// Asks in a message box whether the cars from before go to the centre too.
class PastQuestionBox final : public PastQuestion
{
public:
    explicit PastQuestionBox(QWidget *parent)
        : m_parent(parent)
    {
    }
    bool sendPast(int cars) override;

private:
    QWidget *m_parent;
};
