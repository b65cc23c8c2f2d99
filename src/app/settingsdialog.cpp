#include "settingsdialog.h"

#include "core/configrules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

SettingsDialog::SettingsDialog(
    quint32 foundPorts, const QStringList &deviceNames, int limitTime, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CfgDialog"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    // The client area is fixed; a 10 px font keeps the captions whole in it.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(10);
    setFont(f);
    setFixedSize(149, 143);

    const char *captions[] = { "Bedienungszeit:", "Lichtschranke:", "Algorithmus:", "Password:" };
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(QString::fromLatin1(captions[i]), this);
        label->setGeometry(4, 8 + 25 * i, 80, 21);
    }
    m_targetTimeBox = new QComboBox(this);
    m_targetTimeBox->setObjectName(QStringLiteral("cbBedienung"));
    m_targetTimeBox->setMaxVisibleItems(10);
    m_portBox = new QComboBox(this);
    m_portBox->setObjectName(QStringLiteral("cbPort"));
    m_portBox->setToolTip(QStringLiteral("LS-Start:4-6, LS-Stop:7-8"));
    m_decodingBox = new QComboBox(this);
    m_decodingBox->setObjectName(QStringLiteral("cbAlg"));
    m_decodingBox->addItems({ QStringLiteral("Ein"), QStringLiteral("Aus") });
    m_decodingBox->setEnabled(false);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("ePassword"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    QWidget *controls[] = { m_targetTimeBox, m_portBox, m_decodingBox, m_passwordEdit };
    for (int i = 0; i < 4; ++i) {
        controls[i]->setGeometry(84, 8 + 25 * i, 62, 21);
    }
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_ok->setDefault(true);
    m_ok->setGeometry(6, 110, 66, 25);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    m_cancel->setGeometry(78, 110, 66, 25);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_targetTimeBox);
    setTabOrder(m_targetTimeBox, m_portBox);
    setTabOrder(m_portBox, m_decodingBox);
    setTabOrder(m_decodingBox, m_passwordEdit);

    m_portBox->addItems(ConfigRules::PortEntries(foundPorts, deviceNames));
    m_targetTimeBox->addItems(ConfigRules::TargetTimeEntries());
    m_targetTimeBox->setCurrentIndex(ConfigRules::TargetIndexFor(limitTime));
    connect(m_portBox, &QComboBox::currentIndexChanged, this, &SettingsDialog::updateDecodingEnabled);
}

void SettingsDialog::updateDecodingEnabled()
{
    m_decodingBox->setEnabled(m_portBox->currentIndex() != 0);
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    m_portBox->setEnabled(true);
    m_decodingBox->setEnabled(m_portBox->currentIndex() != 0);
    move(m_anchor);
    m_ok->setFocus();
    QDialog::showEvent(event);
}
