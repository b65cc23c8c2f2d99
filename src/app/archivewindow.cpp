/*
 * Shows the protocols of a car history in a list and, beside it, the cars of the chosen one, with
 * the removed cars in a table of their own below. The list is empty until refresh is called, which
 * reads the protocols and puts the earlier choice back. A new current row or a model reset runs
 * showChosen, which reads that protocol's cars and splits them between the row table and
 * showRemoved. The window only reads the history: reopening, importing, bringing back and the
 * daily setting leave it as signals, and the list changes only with the next refresh.
 */
#include "archivewindow.h"

#include "removalreasondialog.h"
#include "startup.h"

#include "archivemodel.h"
#include "headerlabels.h"
#include "history/carhistory.h"
#include "protocol/protocoltable.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLocale>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>

// The history is borrowed: it must outlive the window's use of it and is not deleted here. Both
// models are children of the window.
ArchiveWindow::ArchiveWindow(CarHistory *history, QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_history(history)
    , m_model(new ArchiveModel(this))
    , m_rows(new ProtocolTable(this))
{
    setObjectName(QStringLiteral("ArchiveWindow"));
    setWindowTitle(tr("Archiv"));
    resize(1000, 520);
    m_rows->setUpHeader();

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("ArchiveList"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->horizontalHeader()->setStretchLastSection(true);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("ArchiveRows"));
    // showChosen fills m_rows itself; the view reaches it through HeaderLabels, which is given the
    // column titles.
    m_grid->setModel(new HeaderLabels(m_rows, ProtocolColumnTitles(), this));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // The protocol's header is set in a larger bold face than this window's: the grid's own
    // widths would cut "Gesamtzeit".
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    m_caption = new QLabel(this);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_caption);
    rightLayout->addWidget(m_grid, 1);
    // Removed cars stay in the history with their reason; here they can be seen and brought back.
    m_removedCaption = new QLabel(tr("Entfernte Fahrzeuge"), this);
    // The five columns must keep the order of the cells array in showRemoved.
    m_removed = new QTableWidget(0, 5, this);
    m_removed->setObjectName(QStringLiteral("RemovedCars"));
    m_removed->setHorizontalHeaderLabels(
        { tr("Nr."), tr("Start"), tr("Gesamtzeit"), tr("Grund"), tr("Entfernt") });
    m_removed->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_removed->setSelectionMode(QAbstractItemView::SingleSelection);
    m_removed->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_removed->verticalHeader()->hide();
    m_removed->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_removed->horizontalHeader()->setStretchLastSection(true);
    m_removed->setMaximumHeight(140);
    m_bringBack = new QPushButton(tr("Zurückholen"), this);
    m_bringBack->setObjectName(QStringLiteral("BringBackBtn"));
    m_bringBack->setToolTip(tr("Das gewählte entfernte Fahrzeug kommt an seinen Platz im Protokoll "
                               "zurück und zählt wieder."));
    auto *removedHead = new QHBoxLayout;
    removedHead->addWidget(m_removedCaption, 1);
    removedHead->addWidget(m_bringBack);
    rightLayout->addLayout(removedHead);
    rightLayout->addWidget(m_removed);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_list);
    splitter->addWidget(right);
    splitter->setSizes({ 450, 550 });

    m_daily = new QCheckBox(tr("Neues Protokoll jeden Tag"), this);
    m_daily->setObjectName(QStringLiteral("cbDailyProtocol"));
    m_reopen = new QPushButton(tr("Wiederherstellen"), this);
    m_reopen->setObjectName(QStringLiteral("ReopenBtn"));
    m_reopen->setToolTip(
        tr("Das gewählte Protokoll wird wieder das laufende; das laufende kommt ins Archiv."));
    m_import = new QPushButton(tr("Protokoll importieren…"), this);
    m_import->setObjectName(QStringLiteral("ImportBtn"));
    m_import->setToolTip(
        tr("Die Fahrzeuge einer Protokolldatei einem Tag zuordnen und mitzählen; schon "
           "vorhandene Fahrzeuge werden nicht doppelt übernommen."));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("ArchiveNote"));
    m_note->setWordWrap(true);
    // Takes up no room until showNote gets a text.
    m_note->hide();
    auto *close = new QPushButton(tr("Schließen"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_daily);
    buttons->addStretch(1);
    buttons->addWidget(m_import);
    buttons->addWidget(m_reopen);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_note);
    layout->addLayout(buttons);

    // Connected only after setModel, because that call gives the view the selection model used
    // here. The signal reports changes of row only, so moving between the cells of one row does
    // not read the cars again.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &ArchiveWindow::showChosen);
    // A reset clears the current index without currentRowChanged, so without this connection the
    // right side would keep showing a protocol that is no longer chosen. The view was connected to
    // the model earlier, in setModel, and has dropped its index by the time showChosen runs.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ArchiveWindow::showChosen);
    connect(m_reopen, &QPushButton::clicked, this, [this] {
        // An id of 0 means that no row is chosen, and then nothing is requested.
        if (const qint64 id = chosenProtocol()) {
            emit reopenRequested(id);
        }
    });
    connect(m_import, &QPushButton::clicked, this, &ArchiveWindow::importRequested);
    connect(m_bringBack, &QPushButton::clicked, this, [this] {
        const int row = m_removed->currentRow();
        if (row >= 0) {
            // The car is named by the id that showRemoved stored in the item, not by its row or
            // its printed number.
            emit bringBackRequested(m_removed->item(row, 0)->data(Qt::UserRole).toLongLong());
        }
    });
    // The row is -1 when no cell is current, which disables the button.
    connect(m_removed, &QTableWidget::currentCellChanged, this,
        [this](int row) { m_bringBack->setEnabled(row >= 0); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_daily, &QCheckBox::toggled, this, [this](bool on) {
        emit dailyProtocolChangeRequested(on);
    });
    // Nothing is chosen yet, so this sets the empty state: no rows, reopening disabled, the
    // removed cars hidden.
    showChosen();
}

// Reads the list anew and keeps the choice by id, since row numbers shift: when a new protocol
// takes row 0, the one chosen there is found again in row 1. If the chosen protocol is gone, or
// none was chosen, row 0 is taken.
void ArchiveWindow::refresh()
{
    // Must be read before setProtocols, whose reset clears the current index.
    const qint64 chosen = chosenProtocol();
    // The range spans years 1 to 9999, so that no protocol is left out for its day.
    m_model->setProtocols(m_history->protocols(QDate(1, 1, 1), QDate(9999, 12, 31)));
    int row = 0;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->protocolAt(r).protocol.id == chosen) {
            row = r;
        }
    }
    chooseRow(row);
}

// A row outside the list leaves the choice as it is, which also covers the empty list after
// refresh.
void ArchiveWindow::chooseRow(int row)
{
    if (row >= 0 && row < m_model->rowCount()) {
        m_list->setCurrentIndex(m_model->index(row, 0));
    }
    // Setting an index that is already current emits no signal, so the right side is brought up to
    // date here in any case. When the row does change, the cars are read twice.
    showChosen();
}

// Gives 0 when no row is current; callers treat that as no protocol.
qint64 ArchiveWindow::chosenProtocol() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? m_model->protocolAt(current.row()).protocol.id : 0;
}

void ArchiveWindow::setTargetCaption(const QString &caption)
{
    m_rows->setTargetCaption(caption);
}

void ArchiveWindow::setDailyProtocol(bool on)
{
    // Without the blocker, setting the box from the program would emit
    // dailyProtocolChangeRequested as if the user had clicked it.
    const QSignalBlocker quiet(m_daily);
    m_daily->setChecked(on);
}

// Rebuilds the whole right side from the current row. The cars are read from the history each
// time, so changes made there show up at the next call.
void ArchiveWindow::showChosen()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid()) {
        m_rows->clearAll();
        m_caption->setText(tr("Kein Protokoll gewählt"));
        m_reopen->setEnabled(false);
        showRemoved({});
        return;
    }
    const ProtocolSummary &s = m_model->protocolAt(current.row());
    std::vector<ProtocolTable::Row> rows;
    // These point into the cars vector below, so they hold only until this function returns;
    // showRemoved copies what it needs into its items.
    std::vector<const CarRecord *> removed;
    const std::vector<CarRecord> cars = m_history->carsOfProtocol(s.protocol.id, true);
    for (const CarRecord &c : cars) {
        if (c.deleted) {
            // A deleted car without a reason appears in neither table.
            if (c.removalReason != RemovalReason::None) {
                removed.push_back(&c);
            }
            continue;
        }
        rows.push_back({ c.numberText, c.startText, c.reachText, c.leaveText, c.time1Text,
            c.time2Text, c.totalText });
    }
    m_rows->replaceDataRows(std::move(rows));
    showRemoved(removed);
    QString caption = (s.finishedCars == 1 ? tr("Protokoll vom %1: %2 Fahrzeug")
                                           : tr("Protokoll vom %1: %2 Fahrzeuge"))
                          .arg(ArchiveModel::dayText(s))
                          .arg(s.finishedCars);
    // Rows of cars that were never served (left in the lane at the end, driven off) or that the
    // figures leave out (implausible, pulled forward) are shown, not counted.
    if (const int unserved = s.cars - s.finishedCars; unserved > 0) {
        caption += tr(", %1 nicht gezählt").arg(unserved);
    }
    m_caption->setText(caption);
    // The current protocol is already the running one, so only an archived one can be reopened.
    m_reopen->setEnabled(s.protocol.state == ProtocolInfo::State::Archived);
}

// Fills the table of removed cars, or hides it together with its caption and button when there are
// none. The pointers are used only during the call and must not be null.
void ArchiveWindow::showRemoved(const std::vector<const CarRecord *> &cars)
{
    m_removed->clearContents();
    m_removed->setRowCount(int(cars.size()));
    const QLocale names = TextLocale();
    for (int r = 0; r < int(cars.size()); ++r) {
        const CarRecord &car = *cars[size_t(r)];
        QString reason = RemovalReasonDialog::reasonText(car.removalReason);
        if (!car.removalNote.isEmpty()) {
            reason += QStringLiteral(": ") + car.removalNote;
        }
        // A time of 0 means that none is recorded, and the cell stays empty instead of showing a
        // day in 1970. Other times are shown in local time.
        const QString at = car.removedAtMs != 0
            ? names.toString(QDateTime::fromMSecsSinceEpoch(car.removedAtMs),
                QStringLiteral("dd.MM.yyyy HH:mm:ss"))
            : QString();
        const QString cells[] = { car.numberText.trimmed(), car.startText, car.totalText, reason, at };
        for (int c = 0; c < 5; ++c) {
            // Items show their text as it is: a reason with markup is no markup here.
            auto *item = new QTableWidgetItem(cells[c]);
            // Each cell of the row carries the id; the button reads it from column 0.
            item->setData(Qt::UserRole, car.id);
            m_removed->setItem(r, c, item);
        }
    }
    const bool any = !cars.empty();
    m_removedCaption->setText(tr("Entfernte Fahrzeuge: %1").arg(cars.size()));
    m_removedCaption->setVisible(any);
    m_removed->setVisible(any);
    m_bringBack->setVisible(any);
    // Comes after the row count is set, because removing rows can move the current cell and so
    // enable the button through currentCellChanged. It is enabled again when another row becomes
    // current.
    m_bringBack->setEnabled(false);
}

// An empty text hides the note.
void ArchiveWindow::showNote(const QString &text)
{
    m_note->setText(text);
    m_note->setToolTip(text);
    m_note->setVisible(!text.isEmpty());
}

// Asks for the day on which an imported protocol began, with the proposed day filled in. The call
// returns only when the dialog is closed; cancelling or closing it gives nullopt, which the caller
// must tell apart from a day.
std::optional<QDate> ArchiveWindow::chooseImportDay(const QString &fileName, const QDate &proposed)
{
    // Lives on the stack and owns its widgets, so the day has to be read before the function
    // returns.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ImportDayDialog"));
    dialog.setWindowTitle(tr("Protokoll importieren"));
    auto *day = new QDateEdit(proposed, &dialog);
    day->setObjectName(QStringLiteral("ImportDay"));
    day->setCalendarPopup(true);
    day->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    auto *form = new QFormLayout(&dialog);
    auto *explanation
        = new QLabel(tr("Die Datei %1 nennt keinen Tag. An welchem Tag begann das Protokoll?")
                         .arg(QFileInfo(fileName).fileName()),
            &dialog);
    explanation->setWordWrap(true);
    form->addRow(explanation);
    form->addRow(tr("Tag:"), day);
    auto *buttons
        = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Importieren"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return day->date();
}

// Words the result of an import, with singular and plural for each of the two counts. With 3 added
// and 1 already held it reads "3 Fahrzeuge zum … importiert, 1 Fahrzeug war schon vorhanden"; with
// none held the second part is left out. An added count of 0 takes the plural.
QString ArchiveWindow::importedText(int added, int alreadyHeld, const QDate &day)
{
    const QString dayText = TextLocale().toString(day, QStringLiteral("dd.MM.yyyy"));
    const QString addedText = added == 1
        ? tr("1 Fahrzeug zum %1 importiert").arg(dayText)
        : tr("%1 Fahrzeuge zum %2 importiert").arg(added).arg(dayText);
    if (alreadyHeld == 0) {
        return addedText;
    }
    return addedText
        + (alreadyHeld == 1 ? tr(", 1 Fahrzeug war schon vorhanden")
                            : tr(", %1 Fahrzeuge waren schon vorhanden").arg(alreadyHeld));
}
