/*
 * Holds the crew's shifts in a table, one row each with a name item and a time editor, and turns
 * the rows back into a list ordered by start. The constructor, "Schicht hinzufügen" and "Vorgaben"
 * all fill the table through addRow(). The table is the only store, so parts() reads it anew at
 * each call, also after the dialog has closed. OK leads to accept(), which closes the dialog only
 * if Shifts::IsValid() agrees to what parts() returns.
 */
#include "shiftdialog.h"

#include "widgets/clocktimeedit.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

ShiftDialog::ShiftDialog(const Shifts &shifts, QWidget *parent)
    : QDialog(parent)
    , m_table(new QTableWidget(0, ColumnCount, this))
{
    setWindowTitle(tr("Schichten"));
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(tr("Jede Schicht reicht bis zum Beginn der nächsten; die letzte reicht "
                               "über Mitternacht bis zur ersten. Ein Fahrzeug zählt zur Schicht "
                               "seiner Bestellung."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_table->setObjectName(QStringLiteral("ShiftTable"));
    m_table->setHorizontalHeaderLabels({ tr("Name"), tr("Beginn") });
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);
    for (const Shifts::Part &part : shifts.parts()) {
        addRow(part);
    }

    auto *rows = new QHBoxLayout;
    auto *add = new QPushButton(tr("Schicht hinzufügen"), this);
    add->setObjectName(QStringLiteral("AddShift"));
    auto *remove = new QPushButton(tr("Schicht entfernen"), this);
    auto *defaults = new QPushButton(tr("Vorgaben"), this);
    rows->addWidget(add);
    rows->addWidget(remove);
    rows->addStretch(1);
    rows->addWidget(defaults);
    layout->addLayout(rows);
    // The new row goes to the end whatever its start; parts() puts the rows in order later.
    connect(add, &QPushButton::clicked, this, [this] { addRow({}); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 while no cell is current, as in an empty table; the click then does
        // nothing.
        if (m_table->currentRow() >= 0) {
            m_table->removeRow(m_table->currentRow());
        }
    });
    connect(defaults, &QPushButton::clicked, this, [this] {
        // Removing the rows deletes their items and editors too, so the defaults replace the
        // entries instead of following them.
        m_table->setRowCount(0);
        for (const Shifts::Part &part : Shifts::Defaults().parts()) {
            addRow(part);
        }
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ShiftDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ShiftDialog::reject);
    layout->addWidget(buttons);
    resize(420, 280);
}

void ShiftDialog::addRow(const Shifts::Part &part)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, ColName, new QTableWidgetItem(part.name));
    auto *start = new ClockTimeEdit(m_table);
    start->setMinuteOfDay(part.startMinute);
    // The name is an item but the start is a widget, and parts() relies on that split. The table
    // owns both.
    m_table->setCellWidget(row, ColStart, start);
}

std::vector<Shifts::Part> ShiftDialog::parts() const
{
    std::vector<Shifts::Part> parts;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *name = m_table->item(row, ColName);
        const auto *start = qobject_cast<const ClockTimeEdit *>(m_table->cellWidget(row, ColStart));
        // A start that is no time of day makes the shifts invalid.
        const int minute = start ? start->minuteOfDay().value_or(-1) : -1;
        parts.push_back({ name ? name->text().trimmed() : QString(), minute });
    }
    // Rows entered as 22:00, 06:00, 14:00 come out as 360, 840, 1320. An unreadable start is -1
    // and so sorts to the front. Rows with the same start come in no fixed order.
    std::sort(parts.begin(), parts.end(),
        [](const Shifts::Part &a, const Shifts::Part &b) { return a.startMinute < b.startMinute; });
    return parts;
}

void ShiftDialog::accept()
{
    if (!Shifts::IsValid(parts())) {
        QMessageBox::warning(this, windowTitle(),
            tr("Jede Schicht braucht einen Namen und einen eigenen Beginn, eine Uhrzeit wie "
               "14:00."));
        // Without the base class's accept() the dialog stays open and keeps the entries for
        // correction.
        return;
    }
    QDialog::accept();
}
