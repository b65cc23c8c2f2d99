/*
 * Drives the statistics window from its controls to its table and charts. A change of period,
 * source, dayparts or shifts ends in refresh(), which packs copies of the settings into a job,
 * starts a thread for it and returns at once. When that thread ends, jobFinished() runs on the
 * window's thread and shows the result only if the job is still the one in m_pending, so a slow
 * older job cannot overwrite newer figures. Every started thread stays in m_running until it has
 * been waited for and deleted. Code that sets several controls together blocks their signals, so
 * that one change does not start several jobs.
 */
#include "statisticswindow.h"

#include "figuresettings.h"
#include "headerlabels.h"
#include "startup.h"

#include "core/timebase.h"
#include "daypartdialog.h"
#include "export/dailyreport.h"
#include "export/reportscheduler.h"
#include "shiftdialog.h"
#include "statisticscharts.h"
#include "stats/carsource.h"
#include "stats/figurestable.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Statistics;

namespace {

QChartView *chartView(QWidget *parent, const QString &name)
{
    auto *view = new QChartView(parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 240);
    return view;
}

// setChart() gives the new chart to the view and hands the old one back to the caller, so the old
// chart has to be fetched first and deleted here. Deleting it only after the swap keeps the view
// from pointing at a chart that is gone.
void replaceChart(QChartView *view, QChart *chart)
{
    QChart *old = view->chart();
    view->setChart(chart);
    delete old;
}

} // namespace

// Builds the controls and connects them, but works out no figures: the first job starts with
// showEvent() or an explicit setPeriod(). Without a today function the system's date is used.
StatisticsWindow::StatisticsWindow(const CarSource *source, TargetMs target,
    const QString &settingsFile, QWidget *parent, Today today)
    : QWidget(parent, Qt::Window)
    , m_source(source)
    , m_target(std::move(target))
    , m_settingsFile(settingsFile)
    , m_today(today ? std::move(today) : Today([] { return QDate::currentDate(); }))
    , m_dayparts(Dayparts::Defaults())
    , m_shifts(Shifts::Defaults())
    , m_figures(new FiguresTable(this))
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(tr("Statistik"));
    if (!m_settingsFile.isEmpty()) {
        QSettings settings(m_settingsFile, QSettings::IniFormat);
        m_dayparts = Dayparts::Read(settings);
        m_shifts = Shifts::Read(settings);
    }

    auto *layout = new QVBoxLayout(this);
    auto *controls = new QHBoxLayout;
    layout->addLayout(controls);

    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("Period"));
    // The order must match the enum Period, because the current index is cast to it and back.
    m_period->addItems({ tr("Heute"), tr("Tag"), tr("Zeitraum") });
    controls->addWidget(m_period);
    const QDate now = m_today();
    m_from = new QDateEdit(now, this);
    m_from->setObjectName(QStringLiteral("From"));
    m_from->setCalendarPopup(true);
    m_from->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_to = new QDateEdit(now, this);
    m_to->setObjectName(QStringLiteral("To"));
    m_to->setCalendarPopup(true);
    m_to->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    controls->addWidget(new QLabel(tr("von"), this));
    controls->addWidget(m_from);
    controls->addWidget(new QLabel(tr("bis"), this));
    controls->addWidget(m_to);
    m_measure = new QComboBox(this);
    m_measure->setObjectName(QStringLiteral("Measure"));
    for (Measure m : { Measure::Total, Measure::Time1, Measure::Time2 }) {
        // The measure travels as item data and is read back from there, so this box, unlike the
        // period's, does not depend on the order of its entries.
        m_measure->addItem(MeasureText(m), int(m));
    }
    m_measure->setToolTip(tr("Die Zeit, deren Kennzahlen die Tabelle zeigt"));
    controls->addWidget(m_measure);
    m_sourceBox = new QComboBox(this);
    m_sourceBox->setObjectName(QStringLiteral("Source"));
    // Index 1 has to stay the entry for all sites; showsAllSites() tests for it.
    m_sourceBox->addItems({ tr("Diese Filiale"), tr("Alle Filialen") });
    m_sourceBox->setToolTip(tr("Alle Filialen: die Fahrzeuge aus der Zentrale"));
    m_sourceBox->hide();
    controls->addWidget(m_sourceBox);
    // Connected only after the entries are in: the first entry added to an empty box changes its
    // index from -1 to 0, and refresh() would then run while the progress bar and the report
    // button do not exist yet.
    connect(m_sourceBox, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    controls->addStretch(1);
    auto *dayparts = new QPushButton(tr("Tageszeiten..."), this);
    dayparts->setObjectName(QStringLiteral("EditDayparts"));
    controls->addWidget(dayparts);
    auto *shifts = new QPushButton(tr("Schichten..."), this);
    shifts->setObjectName(QStringLiteral("EditShifts"));
    controls->addWidget(shifts);
    m_reportButton = new QPushButton(tr("Tagesbericht"), this);
    m_reportButton->setObjectName(QStringLiteral("DailyReport"));
    m_reportButton->setToolTip(
        tr("Tagesbericht des gewählten Tages als Webseite und PDF speichern"));
    controls->addWidget(m_reportButton);

    auto *status = new QHBoxLayout;
    m_headline = new QLabel(this);
    m_headline->setObjectName(QStringLiteral("Headline"));
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    status->addWidget(m_headline, 1);
    m_automaticReports = new QCheckBox(tr("Berichte automatisch speichern"), this);
    m_automaticReports->setObjectName(QStringLiteral("AutomaticReports"));
    m_automaticReports->setToolTip(tr("Den Tagesbericht nach jedem Geschäftstag, den Wochen- und "
                                      "den Monatsbericht nach ihrem Ende in den Ausgabeordner "
                                      "speichern"));
    // Without a settings file there is nowhere to keep a choice, so the box stands checked and
    // cannot be changed. This comes before toggled is connected, so setting the first state writes
    // nothing.
    m_automaticReports->setChecked(
        m_settingsFile.isEmpty() || ReportScheduler::IsEnabled(m_settingsFile));
    m_automaticReports->setEnabled(!m_settingsFile.isEmpty());
    status->addWidget(m_automaticReports);
    m_reportNote = new QLabel(this);
    m_reportNote->setObjectName(QStringLiteral("ReportNote"));
    // The note is read as HTML, so plain text and paths put into it must be escaped first.
    m_reportNote->setTextFormat(Qt::RichText);
    m_reportNote->setOpenExternalLinks(true);
    m_reportNote->setWordWrap(true);
    m_reportNote->hide();
    layout->addWidget(m_reportNote);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    // An empty range makes the bar a moving busy indicator, since a job reports no progress in
    // between.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(160);
    m_progress->setFormat(tr("Berechnung..."));
    m_progress->hide();
    status->addWidget(m_progress);
    layout->addLayout(status);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("StatisticsTabs"));
    m_table = new QTableView(m_tabs);
    m_table->setObjectName(QStringLiteral("FiguresTable"));
    auto *figures = new HeaderLabels(m_figures, FigureTitles(), m_table);
    figures->setRowTitles([](const QAbstractItemModel &model, int row) {
        return RowTitle(FiguresTable::RowKind(
                            model.headerData(row, Qt::Vertical, FiguresTable::RowKindRole).toInt()),
            model.headerData(row, Qt::Vertical, FiguresTable::RowValueRole));
    });
    m_table->setModel(figures);
    // The figures as wide as they need; what was not counted, and why, takes the rest.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow both setModel(), without which the column does not exist, and the call for all
    // sections, which would overwrite this one.
    m_table->horizontalHeader()->setSectionResizeMode(
        FiguresTable::ColLeftOut, QHeaderView::Stretch);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // What was not counted reads on one line, cut short where narrow; its tip holds it whole.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_tabs->addTab(m_table, tr("Kennzahlen"));
    m_hourChart = chartView(m_tabs, QStringLiteral("HourChart"));
    m_tabs->addTab(m_hourChart, tr("Pro Stunde"));
    m_histogram = chartView(m_tabs, QStringLiteral("Histogram"));
    m_tabs->addTab(m_histogram, tr("Verteilung"));
    m_dayChart = chartView(m_tabs, QStringLiteral("DayChart"));
    m_tabs->addTab(m_dayChart, tr("Pro Tag"));
    layout->addWidget(m_tabs, 1);

    m_progressDelay = new QTimer(this);
    m_progressDelay->setSingleShot(true);
    // A job done within 200 ms never shows the bar, so quick changes do not make it flicker.
    m_progressDelay->setInterval(200);
    connect(m_progressDelay, &QTimer::timeout, this, [this] { showBusy(busy()); });

    connect(m_period, &QComboBox::currentIndexChanged, this, [this] {
        applyPeriodControls();
        refresh();
    });
    // For a single day the end always follows the start; in a range it moves only when it would
    // fall before the start. With a range from the 10th to the 12th, choosing the 15th as start
    // moves the end to the 15th, while choosing the 11th leaves it. The blocker keeps the second
    // box from starting a job of its own.
    connect(m_from, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        if (m_period->currentIndex() != int(Period::Range) || m_to->date() < date) {
            const QSignalBlocker block(m_to);
            m_to->setDate(date);
        }
        refresh();
    });
    // The mirror case: an end before the start pulls the start back to it, so dates chosen by hand
    // never form a reversed range.
    connect(m_to, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        if (m_from->date() > date) {
            const QSignalBlocker block(m_from);
            m_from->setDate(date);
        }
        refresh();
    });
    // No new job is needed: only the table's model switches, while the charts and the headline
    // stay as they are.
    connect(m_measure, &QComboBox::currentIndexChanged, this,
        [this] { m_figures->setMeasure(Measure(m_measure->currentData().toInt())); });
    connect(dayparts, &QPushButton::clicked, this, &StatisticsWindow::editDayparts);
    connect(shifts, &QPushButton::clicked, this, &StatisticsWindow::editShifts);
    connect(m_automaticReports, &QCheckBox::toggled, this, [this](bool on) {
        if (!ReportScheduler::SetEnabled(m_settingsFile, on)) {
            m_reportNote->setText(
                tr("Die Einstellung konnte nicht gespeichert werden.").toHtmlEscaped());
            m_reportNote->show();
        }
    });
    connect(m_reportButton, &QPushButton::clicked, this, &StatisticsWindow::writeDailyReport);

    // Brings the controls in line with the first entry, today, as no index change has been
    // signalled since the connections were made.
    applyPeriodControls();
    resize(800, 600);
    setMinimumSize(640, 480);
}

// What one refresh asks of its thread, and what it hands back.
struct StatisticsWindow::Job
{
    // Set on the window's thread, then called and cleared on the worker.
    TimesQuery query;
    // Asked on the worker why the cars could not all be had (the central database).
    const CarSource *problemSource = nullptr;
    // Kept with the job, so that the headline names the source that was asked, whatever the box
    // says by then.
    bool allSites = false;
    QString problem;
    // Copies, so the user can edit the window's own dayparts and shifts while the worker reads
    // these.
    Dayparts dayparts = Dayparts::Defaults();
    Shifts shifts = Shifts::Defaults();
    qint64 targetMs = 0;
    QString period;
    // Atomic because the window's thread sets it while the worker may be reading it.
    std::atomic_bool cancelled { false };
    // Written by the worker and read by the window only after the thread has finished, hence
    // without a lock.
    Summary result;
};

// Disconnecting first keeps jobFinished() and reportWritten() from being called on a window that
// is going away; their part of waiting for and deleting the thread is done here instead. The wait
// lasts until each worker has run through, which includes a daily report still being written.
StatisticsWindow::~StatisticsWindow()
{
    for (QThread *thread : std::as_const(m_running)) {
        thread->disconnect(this);
        thread->wait();
        delete thread;
    }
    showBusy(false);
}

// With the three boxes blocked, the whole change costs one refresh() at the end. An invalid start
// leaves the date in its box; the end counts only for a range and otherwise takes the start's
// date. For today, applyPeriodControls() then replaces both dates.
void StatisticsWindow::setPeriod(Period period, const QDate &from, const QDate &to)
{
    const QSignalBlocker blockPeriod(m_period);
    const QSignalBlocker blockFrom(m_from);
    const QSignalBlocker blockTo(m_to);
    m_period->setCurrentIndex(int(period));
    if (from.isValid()) {
        m_from->setDate(from);
    }
    m_to->setDate(to.isValid() && period == Period::Range ? to : m_from->date());
    applyPeriodControls();
    refresh();
}

QDate StatisticsWindow::from() const
{
    // Today is asked for each time instead of being read from the box, so a window left open past
    // midnight uses the new day at its next refresh.
    return m_period->currentIndex() == int(Period::Today) ? m_today() : m_from->date();
}

QDate StatisticsWindow::to() const
{
    switch (Period(m_period->currentIndex())) {
    case Period::Today:
        return m_today();
    case Period::Day:
        return m_from->date();
    case Period::Range:
        break;
    }
    return m_to->date();
}

// Only adjusts the controls and never starts a job, as the date boxes are blocked while they are
// set; callers that need new figures call refresh() afterwards.
void StatisticsWindow::applyPeriodControls()
{
    const Period period = Period(m_period->currentIndex());
    m_from->setEnabled(period != Period::Today);
    m_to->setEnabled(period == Period::Range);
    if (period == Period::Today) {
        const QSignalBlocker blockFrom(m_from);
        const QSignalBlocker blockTo(m_to);
        m_from->setDate(m_today());
        m_to->setDate(m_today());
    } else if (period == Period::Day) {
        const QSignalBlocker blockTo(m_to);
        m_to->setDate(m_from->date());
    }
    m_tabs->setTabEnabled(m_tabs->indexOf(m_dayChart), period == Period::Range);
}

void StatisticsWindow::setDayparts(const Dayparts &dayparts)
{
    m_dayparts = dayparts;
    if (!m_settingsFile.isEmpty()) {
        // The settings object ends with this block and writes its changes out, so whoever reads
        // the file on daypartsChanged finds the new values.
        QSettings settings(m_settingsFile, QSettings::IniFormat);
        m_dayparts.write(settings);
    }
    emit daypartsChanged(m_dayparts);
    refresh();
}

void StatisticsWindow::editDayparts()
{
    DaypartDialog dialog(m_dayparts, this);
    if (dialog.exec() == QDialog::Accepted) {
        setDayparts(Dayparts::From(dialog.parts()));
    }
}

void StatisticsWindow::setShifts(const Shifts &shifts)
{
    m_shifts = shifts;
    if (!m_settingsFile.isEmpty()) {
        QSettings settings(m_settingsFile, QSettings::IniFormat);
        m_shifts.write(settings);
    }
    refresh();
}

void StatisticsWindow::editShifts()
{
    ShiftDialog dialog(m_shifts, this);
    if (dialog.exec() == QDialog::Accepted) {
        setShifts(Shifts::From(dialog.parts()));
    }
}

void StatisticsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The date boxes may still hold the day on which the window was last shown.
    if (m_period->currentIndex() == int(Period::Today)) {
        applyPeriodControls();
    }
    refresh();
}

void StatisticsWindow::setSource(const CarSource *source)
{
    m_source = source;
    refresh();
}

// Never waits for an earlier job: old and new threads may run side by side and end in any order.
// After three quick changes three threads may be running, and only the third one's figures are
// shown.
void StatisticsWindow::refresh()
{
    const QDate first = from();
    const QDate last = to();
    const bool allSites = showsAllSites();
    updateReportButton();
    if (m_pending) {
        m_pending->cancelled = true;
    }
    auto job = std::make_shared<Job>();
    // The only part on this thread: the source takes what it must copy here. The central
    // database is asked on the worker too: the network must not hold the window.
    const CarSource *source = allSites ? m_allSites : m_source;
    // m_allSites cannot be null here, since showsAllSites() requires it to be set; m_source is
    // used unchecked and so must be set before any refresh.
    job->query = source->timesQuery(first, last);
    job->problemSource = allSites ? m_allSites : nullptr;
    job->allSites = allSites;
    job->dayparts = m_dayparts;
    job->shifts = m_shifts;
    // The target is fetched here so that the callback runs on the window's thread; without a
    // callback it is 0.
    job->targetMs = m_target ? m_target() : 0;
    const QLocale names = TextLocale();
    job->period = first == last ? names.toString(first, QStringLiteral("dddd, dd.MM.yyyy"))
                                : names.toString(first, QStringLiteral("dd.MM.yyyy")) + tr(" bis ")
            + names.toString(last, QStringLiteral("dd.MM.yyyy"));
    // The worker captures the job alone and not the window, so it touches no member; all it needs
    // must be put into the job before the start.
    QThread *thread = QThread::create([job] {
        std::vector<CarTimes> cars = job->query();
        job->query = nullptr; // what it held goes with it, on this thread
        // Asked after the query, so that it can tell of a problem this query met. The source is
        // used on the worker here and must therefore live until the job has ended.
        if (job->problemSource) {
            job->problem = job->problemSource->lastProblem();
        }
        // The only point where cancelling takes effect: a query under way runs to its end, and
        // just the summary is saved.
        if (!job->cancelled) {
            job->result = Summarize(cars, job->dayparts, &job->shifts, job->targetMs);
        }
    });
    m_pending = job;
    m_running.append(thread);
    // The window is the receiver, so the call is queued to its thread. Connecting before start()
    // makes sure that even a very short job's end is noticed.
    connect(thread, &QThread::finished, this, [this, thread, job] { jobFinished(thread, job); });
    // A delay already running is not restarted. With a change every 100 ms, a restart each time
    // would keep the 200 ms from ever running out, and the bar would not appear however long the
    // work went on.
    if (!m_progressDelay->isActive() && m_progress->isHidden()) {
        m_progressDelay->start();
    }
    thread->start();
}

void StatisticsWindow::setAllSitesSource(const CarSource *source)
{
    // Has to be asked before m_allSites changes, as the answer depends on it.
    const bool wasShowing = showsAllSites();
    m_allSites = source;
    m_sourceBox->setVisible(source != nullptr);
    if (!source) {
        // Going back to this site must not start a job through the box's signal; the check below
        // decides on that, and a hidden window leaves it to showEvent().
        const QSignalBlocker block(m_sourceBox);
        m_sourceBox->setCurrentIndex(0);
    }
    if (wasShowing && isVisible()) {
        refresh();
    }
}

bool StatisticsWindow::showsAllSites() const
{
    return m_allSites && m_sourceBox->currentIndex() == 1;
}

void StatisticsWindow::jobFinished(QThread *thread, const std::shared_ptr<Job> &job)
{
    // The thread is cleared away for superseded jobs too; only the showing depends on the job
    // being the awaited one.
    m_running.removeOne(thread);
    // It has signalled its end; what is left of it ends at once.
    thread->wait();
    delete thread;
    if (job != m_pending) {
        return; // superseded
    }
    // Reset before anything is shown, so busy() is already false for those who receive
    // summaryShown.
    m_pending.reset();
    showBusy(false);
    showSummary(job->result);
    const int cars = job->result.overall.finishedCars;
    m_headline->setText(tr("%1 - %2 %3, Ziel %4")
                            .arg(job->allSites ? tr("Alle Filialen, ") + job->period : job->period)
                            .arg(cars)
                            .arg(cars == 1 ? tr("Fahrzeug") : tr("Fahrzeuge"))
                            .arg(FormatDuration(DurationMs(job->result.targetMs)))
        + (job->problem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(job->problem)));
    ++m_summariesShown;
    // Comes last, so that receivers find the table, the charts, the headline and the count up to
    // date.
    emit summaryShown();
}

void StatisticsWindow::showBusy(bool busy)
{
    if (!busy) {
        // Stopped before the early return below: when a job ends within the delay the bar is still
        // hidden, and the timer would otherwise go on running.
        m_progressDelay->stop();
    }
    // Nothing to do if the bar is already in the wanted state. isHidden() tells whether the bar
    // itself was hidden, even while the whole window is not on screen.
    if (busy == !m_progress->isHidden()) {
        return;
    }
    // The window's own cursor: the main window goes on timing cars meanwhile.
    m_progress->setVisible(busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

// Read from the file at each call, so a changed setting counts from the next summary or daily
// report on.
double StatisticsWindow::conspicuousShare() const
{
    return m_settingsFile.isEmpty() ? FigureSettings().conspicuousShare
                                    : FigureSettingsStore(m_settingsFile).read().conspicuousShare;
}

void StatisticsWindow::showSummary(const Summary &summary)
{
    m_summary = summary;
    m_figures->setConspicuousShare(conspicuousShare());
    // The window's present dayparts and shifts fit this summary, because setting either one calls
    // refresh() and thereby supersedes jobs made with the former ones.
    m_figures->setSummary(summary, m_dayparts, &m_shifts);
    replaceChart(m_hourChart, StatisticsCharts::HourChart(summary));
    replaceChart(m_histogram, StatisticsCharts::HistogramChart(summary));
    replaceChart(m_dayChart, StatisticsCharts::DayChart(summary));
}
