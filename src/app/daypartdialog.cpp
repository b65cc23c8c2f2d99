#include "daypartdialog.h"

#include "widgets/clocktimeedit.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

DaypartDialog::DaypartDialog(const Dayparts &dayparts, QWidget *parent)
    : QDialog(parent)
    , m_table(new QTableWidget(0, 2, this))
{
    setWindowTitle(QStringLiteral("Tageszeiten"));
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("Jede Tageszeit reicht bis zum Beginn der nächsten; "
                                           "die letzte reicht über Mitternacht bis zur ersten."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_table->setObjectName(QStringLiteral("DaypartTable"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Beginn") });
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);
    for (const Dayparts::Part &part : dayparts.parts()) {
        addRow(part.name, part.startMinute);
    }

    auto *rows = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Tageszeit hinzufügen"), this);
    auto *remove = new QPushButton(QStringLiteral("Tageszeit entfernen"), this);
    auto *defaults = new QPushButton(QStringLiteral("Vorgaben"), this);
    rows->addWidget(add);
    rows->addWidget(remove);
    rows->addStretch(1);
    rows->addWidget(defaults);
    layout->addLayout(rows);
    connect(add, &QPushButton::clicked, this, [this] { addRow(QString(), 0); });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_table->currentRow() >= 0) {
            m_table->removeRow(m_table->currentRow());
        }
    });
    connect(defaults, &QPushButton::clicked, this, [this] {
        m_table->setRowCount(0);
        for (const Dayparts::Part &part : Dayparts::Defaults().parts()) {
            addRow(part.name, part.startMinute);
        }
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DaypartDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DaypartDialog::reject);
    layout->addWidget(buttons);
    resize(420, 320);
}

void DaypartDialog::addRow(const QString &name, int startMinute)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, 0, new QTableWidgetItem(name));
    auto *start = new ClockTimeEdit(m_table);
    start->setMinuteOfDay(startMinute);
    m_table->setCellWidget(row, 1, start);
}

std::vector<Dayparts::Part> DaypartDialog::parts() const
{
    std::vector<Dayparts::Part> parts;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *name = m_table->item(row, 0);
        const auto *start = qobject_cast<const ClockTimeEdit *>(m_table->cellWidget(row, 1));
        // A start that is no time of day makes the parts invalid.
        const int minute = start ? start->minuteOfDay().value_or(-1) : -1;
        parts.push_back({ name ? name->text().trimmed() : QString(), minute });
    }
    std::sort(parts.begin(), parts.end(),
        [](const Dayparts::Part &a, const Dayparts::Part &b) { return a.startMinute < b.startMinute; });
    return parts;
}

void DaypartDialog::accept()
{
    if (!Dayparts::IsValid(parts())) {
        QMessageBox::warning(this, windowTitle(),
            QStringLiteral("Jede Tageszeit braucht einen Namen und einen eigenen Beginn, eine "
                           "Uhrzeit wie 18:30."));
        return;
    }
    QDialog::accept();
}
