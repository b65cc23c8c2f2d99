#include "cfgdialog.h"

#include "core/configrules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TCfgDialog::TCfgDialog(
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
    m_cbBedienung = new QComboBox(this);
    m_cbBedienung->setObjectName(QStringLiteral("cbBedienung"));
    m_cbBedienung->setMaxVisibleItems(10);
    m_cbPort = new QComboBox(this);
    m_cbPort->setObjectName(QStringLiteral("cbPort"));
    m_cbPort->setToolTip(QStringLiteral("LS-Start:4-6, LS-Stop:7-8"));
    m_cbAlg = new QComboBox(this);
    m_cbAlg->setObjectName(QStringLiteral("cbAlg"));
    m_cbAlg->addItems({ QStringLiteral("Ein"), QStringLiteral("Aus") });
    m_cbAlg->setEnabled(false);
    m_ePassword = new QLineEdit(this);
    m_ePassword->setObjectName(QStringLiteral("ePassword"));
    m_ePassword->setEchoMode(QLineEdit::Password);
    QWidget *controls[] = { m_cbBedienung, m_cbPort, m_cbAlg, m_ePassword };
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
    setTabOrder(m_cancel, m_cbBedienung);
    setTabOrder(m_cbBedienung, m_cbPort);
    setTabOrder(m_cbPort, m_cbAlg);
    setTabOrder(m_cbAlg, m_ePassword);

    m_cbPort->addItems(ConfigRules::PortEntries(foundPorts, deviceNames));
    m_cbBedienung->addItems(ConfigRules::TargetTimeEntries());
    m_cbBedienung->setCurrentIndex(ConfigRules::TargetIndexFor(limitTime));
    connect(m_cbPort, &QComboBox::currentIndexChanged, this, &TCfgDialog::cbPortChange);
}

void TCfgDialog::cbPortChange()
{
    m_cbAlg->setEnabled(m_cbPort->currentIndex() != 0);
}

void TCfgDialog::showEvent(QShowEvent *event)
{
    m_cbPort->setEnabled(true);
    m_cbAlg->setEnabled(m_cbPort->currentIndex() != 0);
    move(m_anchor);
    m_ok->setFocus();
    QDialog::showEvent(event);
}
