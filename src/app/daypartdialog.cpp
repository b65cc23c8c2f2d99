/*
 * Edits a list of dayparts as table rows and hands them back sorted by start. The constructor
 * makes a row per part through addRow, which fills the cells with a text item, a start editor and
 * three target boxes; from then on the table alone holds what was entered. parts() reads the cells
 * back into new Part values, and accept() puts the same reading through Dayparts::IsValid, so a
 * list that fails keeps the dialog open. Targets travel as milliseconds in the boxes' item data.
 */
#include "daypartdialog.h"

#include "core/configrules.h"
#include "core/timebase.h"
#include "widgets/clocktimeedit.h"

#include <QComboBox>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace {

// "allgemein" (the site's target), then the targets offered: Gesamtzeit's as the
// "Bedienungszeit" offers them, a segment's from 0:10 on.
QComboBox *targetBox(DaypartDialog *dialog, bool segment, qint64 selectedMs)
{
    // Each entry carries its target as item data, so the shown text is never parsed back. 0 stands
    // for the general target and finds the first entry.
    auto *box = new QComboBox(dialog);
    box->addItem(DaypartDialog::tr("allgemein"), qint64(0));
    box->setToolTip(DaypartDialog::tr("allgemein: das Ziel der Einstellungen gilt"));
    if (segment) {
        for (qint64 ms = 10000; ms <= 300000; ms += 10000) {
            box->addItem(FormatDuration(DurationMs(ms)), ms);
        }
    } else {
        const int targets = int(ConfigRules::TargetTimeEntries().size());
        for (int i = 0; i < targets; ++i) {
            const qint64 ms = ConfigRules::TargetTimeAt(i);
            box->addItem(FormatDuration(DurationMs(ms)), ms);
        }
    }
    // For a segment, 30000 is found at index 3; 95000 lies between two steps, is not found, and is
    // appended behind the 31 built entries at index 31.
    int index = box->findData(selectedMs);
    if (index < 0) {
        // A target set by hand in the file is offered as it is.
        box->addItem(FormatDuration(DurationMs(selectedMs)), selectedMs);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
    return box;
}

// A cell that holds no combo box reads as 0, the same value as "allgemein".
qint64 targetIn(const QTableWidget *table, int row, int column)
{
    const auto *box = qobject_cast<const QComboBox *>(table->cellWidget(row, column));
    return box ? box->currentData().toLongLong() : 0;
}

} // namespace

DaypartDialog::DaypartDialog(const Dayparts &dayparts, QWidget *parent)
    : QDialog(parent)
    , m_table(new QTableWidget(0, ColumnCount, this))
{
    setWindowTitle(tr("Tageszeiten"));
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(tr("Jede Tageszeit reicht bis zum Beginn der nächsten; "
                               "die letzte reicht über Mitternacht bis zur ersten. "
                               "Ein Fahrzeug wird an den Zielen der Tageszeit "
                               "seiner Bestellung gemessen."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_table->setObjectName(QStringLiteral("DaypartTable"));
    // The titles follow the order of the Column enum; a column added there needs its title at the
    // same place here.
    m_table->setHorizontalHeaderLabels(
        { tr("Name"), tr("Beginn"), tr("Bedienungszeit"), tr("Ziel Zeit 1"), tr("Ziel Zeit 2") });
    // This call sets every section, so the stretch for the name column has to come after it.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);
    for (const Dayparts::Part &part : dayparts.parts()) {
        addRow(part);
    }

    auto *rows = new QHBoxLayout;
    auto *add = new QPushButton(tr("Tageszeit hinzufügen"), this);
    auto *remove = new QPushButton(tr("Tageszeit entfernen"), this);
    auto *defaults = new QPushButton(tr("Vorgaben"), this);
    rows->addWidget(add);
    rows->addWidget(remove);
    rows->addStretch(1);
    rows->addWidget(defaults);
    layout->addLayout(rows);
    // The new row takes Part's default values and lands at the bottom, whatever start is typed
    // later; parts() does the ordering.
    connect(add, &QPushButton::clicked, this, [this] { addRow({}); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 while no cell is current, for instance in an empty table.
        if (m_table->currentRow() >= 0) {
            m_table->removeRow(m_table->currentRow());
        }
    });
    connect(defaults, &QPushButton::clicked, this, [this] {
        // Dropping the rows also deletes the editors and boxes set into their cells, so whatever
        // was typed before is gone.
        m_table->setRowCount(0);
        for (const Dayparts::Part &part : Dayparts::Defaults().parts()) {
            addRow(part);
        }
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DaypartDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DaypartDialog::reject);
    layout->addWidget(buttons);
    resize(640, 320);
}

// The table takes ownership of the item and of each cell widget, including the target boxes that
// targetBox first parents to the dialog. All five columns must be filled here, since parts() reads
// back exactly these cells.
void DaypartDialog::addRow(const Dayparts::Part &part)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, ColName, new QTableWidgetItem(part.name));
    auto *start = new ClockTimeEdit(m_table);
    start->setMinuteOfDay(part.startMinute);
    m_table->setCellWidget(row, ColStart, start);
    m_table->setCellWidget(row, ColTarget, targetBox(this, false, part.targetMs));
    m_table->setCellWidget(row, ColTime1Target, targetBox(this, true, part.time1TargetMs));
    m_table->setCellWidget(row, ColTime2Target, targetBox(this, true, part.time2TargetMs));
}

std::vector<Dayparts::Part> DaypartDialog::parts() const
{
    std::vector<Dayparts::Part> parts;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *name = m_table->item(row, ColName);
        const auto *start
            = qobject_cast<const ClockTimeEdit *>(m_table->cellWidget(row, ColStart));
        // A start that is no time of day makes the parts invalid.
        const int minute = start ? start->minuteOfDay().value_or(-1) : -1;
        // The values are given by position and depend on the order of Part's members. The name is
        // trimmed, so one made of blanks alone becomes empty.
        parts.push_back({ name ? name->text().trimmed() : QString(), minute,
            targetIn(m_table, row, ColTarget), targetIn(m_table, row, ColTime1Target),
            targetIn(m_table, row, ColTime2Target) });
    }
    // Rows keep the order in which they were added, so the order by time is made here. A start of
    // -1 sorts to the front, and parts with equal starts come in no fixed order.
    std::sort(parts.begin(), parts.end(),
        [](const Dayparts::Part &a, const Dayparts::Part &b) { return a.startMinute < b.startMinute; });
    return parts;
}

// Both the check and the later result come from parts(), so what is judged is what a caller reads.
// On failure the base accept() is not called and the entries stay for correction.
void DaypartDialog::accept()
{
    if (!Dayparts::IsValid(parts())) {
        QMessageBox::warning(this, windowTitle(),
            tr("Jede Tageszeit braucht einen Namen und einen eigenen Beginn, eine "
               "Uhrzeit wie 18:30."));
        return;
    }
    QDialog::accept();
}
