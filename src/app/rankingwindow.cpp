/*
 * Ranks either the chain's sites or this site's own days, dayparts and shifts for a chosen span,
 * and shows the result with a headline and a message. Every change of span, day or settings ends
 * in refresh(), which asks the ChainRankingReader when the central settings are complete and
 * otherwise starts a worker thread on a LocalJob. The answers come back on the window's thread in
 * showChainRanking() or showLocalRanking(). m_pending marks the one local job whose result still
 * counts, while m_running holds every worker thread not yet cleaned up.
 */
#include "rankingwindow.h"

#include "central/chainranking.h"
#include "figuresettings.h"
#include "headerlabels.h"
#include "startup.h"
#include "stats/carsource.h"
#include "stats/dayparts.h"
#include "stats/rankingtable.h"
#include "stats/shifts.h"
#include "stats/statistics.h"
#include "widgetstyle.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QThread>
#include <QToolButton>

#include <atomic>

// What one ranking of the site's own cars asks of its thread, and what it hands back.
struct RankingWindow::LocalJob
{
    // Made on the window's thread, called once on the worker and dropped there.
    TimesQuery query;
    Dayparts dayparts = Dayparts::Defaults();
    Shifts shifts = Shifts::Defaults();
    qint64 targetMs = 0;
    double conspicuousShare = 0;
    // The one member the window writes while the worker runs, hence atomic. The other inputs are
    // set before the thread starts, and the groups below are read only after it has finished.
    std::atomic_bool cancelled { false };
    std::vector<Ranking::Group> days;
    std::vector<Ranking::Group> daypartGroups;
    std::vector<Ranking::Group> shiftGroups;
};

namespace {

QLabel *plainLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Site names are the chain's, whatever they hold: text, never markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// An empty `today` falls back to the system date; a given one decides both the first day shown and
// what the button "Heute" jumps to.
RankingWindow::RankingWindow(const CarSource *source, TargetMs target, const QString &settingsFile,
    Today today, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_source(source)
    , m_target(std::move(target))
    , m_settingsFile(settingsFile)
    , m_today(today ? std::move(today) : Today([] { return QDate::currentDate(); }))
    , m_sites(new RankingTable(tr("Filiale"), this))
    , m_days(new RankingTable(tr("Tag"), this))
    , m_dayparts(new RankingTable(tr("Tageszeit"), this))
    , m_shifts(new RankingTable(tr("Schicht"), this))
    , m_reader(new ChainRankingReader(this))
{
    setObjectName(QStringLiteral("RankingWindow"));
    setWindowTitle(tr("Filialvergleich"));

    auto *layout = new QVBoxLayout(this);
    auto *controls = new QHBoxLayout;
    layout->addLayout(controls);
    m_span = new QComboBox(this);
    m_span->setObjectName(QStringLiteral("Span"));
    m_span->addItems({ tr("Tag"), tr("Woche"), tr("Monat") });
    // The entries above must stand in the order of Ranking::Span, because span() casts the index
    // straight back to the enum.
    m_span->setCurrentIndex(int(Ranking::Span::Week));
    controls->addWidget(m_span);
    auto *earlier = new QToolButton(this);
    earlier->setObjectName(QStringLiteral("Earlier"));
    earlier->setArrowType(Qt::LeftArrow);
    earlier->setToolTip(tr("Davor"));
    controls->addWidget(earlier);
    m_day = new QDateEdit(m_today(), this);
    m_day->setObjectName(QStringLiteral("Day"));
    m_day->setCalendarPopup(true);
    m_day->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_day->setToolTip(tr("Ein Tag des Zeitraums"));
    controls->addWidget(m_day);
    auto *later = new QToolButton(this);
    later->setObjectName(QStringLiteral("Later"));
    later->setArrowType(Qt::RightArrow);
    later->setToolTip(tr("Danach"));
    controls->addWidget(later);
    auto *todayButton = new QPushButton(tr("Heute"), this);
    todayButton->setObjectName(QStringLiteral("Today"));
    controls->addWidget(todayButton);
    controls->addStretch(1);
    auto *again = new QPushButton(tr("Aktualisieren"), this);
    again->setObjectName(QStringLiteral("Refresh"));
    controls->addWidget(again);

    auto *status = new QHBoxLayout;
    m_headline = plainLabel(this, QStringLiteral("Headline"));
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    m_headline->setWordWrap(true);
    status->addWidget(m_headline, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    // An empty range makes Qt draw a moving bar without a percentage; the length of a ranking is
    // not known beforehand.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(160);
    // Hidden explicitly, or the bar would appear together with the window. showBusy() takes its
    // state from this flag.
    m_progress->hide();
    status->addWidget(m_progress);
    layout->addLayout(status);
    m_message = plainLabel(this, QStringLiteral("Message"));
    m_message->setWordWrap(true);
    WidgetStyle::setTextColor(m_message, QColor(192, 0, 0));
    m_message->hide();
    layout->addWidget(m_message);

    m_pages = new QStackedWidget(this);
    m_chainPage = makeTable(m_sites, QStringLiteral("SitesTable"));
    m_pages->addWidget(m_chainPage);
    auto *split = new QSplitter(Qt::Vertical, m_pages);
    m_localPage = split;
    for (const auto &[model, name, title] :
        { std::make_tuple(m_days, QStringLiteral("DaysTable"), tr("Tage dieser Filiale")),
            std::make_tuple(
                m_dayparts, QStringLiteral("DaypartsTable"), tr("Tageszeiten dieser Filiale")),
            std::make_tuple(
                m_shifts, QStringLiteral("ShiftsTable"), tr("Schichten dieser Filiale")) }) {
        auto *box = new QWidget(split);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        auto *caption = new QLabel(title, box);
        caption->setFont(bold);
        boxLayout->addWidget(caption);
        QTableView *table = makeTable(model, name);
        table->setParent(box);
        boxLayout->addWidget(table, 1);
        split->addWidget(box);
    }
    m_pages->addWidget(m_localPage);
    layout->addWidget(m_pages, 1);
    m_rule = new QLabel(this);
    m_rule->setObjectName(QStringLiteral("Rule"));
    m_rule->setWordWrap(true);
    layout->addWidget(m_rule);

    // Connected only after the controls have their first values, so building the window asks for
    // no ranking; the first one comes with showEvent().
    connect(m_span, &QComboBox::currentIndexChanged, this, &RankingWindow::refresh);
    connect(m_day, &QDateEdit::dateChanged, this, &RankingWindow::refresh);
    connect(earlier, &QToolButton::clicked, this,
        [this] { m_day->setDate(Ranking::StepSpan(span(), m_day->date(), -1)); });
    connect(later, &QToolButton::clicked, this,
        [this] { m_day->setDate(Ranking::StepSpan(span(), m_day->date(), 1)); });
    connect(todayButton, &QPushButton::clicked, this, [this] { m_day->setDate(m_today()); });
    connect(again, &QPushButton::clicked, this, &RankingWindow::refresh);
    connect(m_reader, &ChainRankingReader::answered, this, &RankingWindow::showChainRanking);

    m_pages->setCurrentWidget(m_localPage);
    resize(800, 600);
    setMinimumSize(560, 400);
}

RankingWindow::~RankingWindow()
{
    // The finished handler captures this window, so it is disconnected before anything else. The
    // wait is needed because destroying a QThread that still runs ends the program; the destructor
    // therefore blocks until the last worker has returned.
    for (QThread *thread : std::as_const(m_running)) {
        thread->disconnect(this);
        thread->wait();
        delete thread;
    }
}

QTableView *RankingWindow::makeTable(RankingTable *model, const QString &name)
{
    auto *table = new QTableView(this);
    table->setObjectName(name);
    // The view sees the ranking through HeaderLabels, which supplies the translated titles; new
    // groups are still set on the RankingTable itself.
    table->setModel(new HeaderLabels(model, RankingTitles(), table));
    table->verticalHeader()->hide();
    // A chain's dozens of sites on one screen: lines as high as their text, not a button's.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow both setModel(), since the column has to exist, and the call for all columns,
    // which would otherwise overwrite this exception.
    table->horizontalHeader()->setSectionResizeMode(RankingTable::ColName, QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    return table;
}

void RankingWindow::setCentralSettings(const CentralSettings &settings)
{
    // Taken before the assignment, because showsChain() reads m_central.
    const bool chainBefore = showsChain();
    const bool changed = !(settings == m_central);
    m_central = settings;
    m_pages->setCurrentWidget(showsChain() ? m_chainPage : m_localPage);
    // A hidden window asks for nothing; showEvent() ranks with the settings stored here.
    if ((changed || chainBefore != showsChain()) && isVisible()) {
        refresh();
    }
}

bool RankingWindow::showsChain() const
{
    return m_central.isComplete();
}

void RankingWindow::setSpan(Ranking::Span span, const QDate &day)
{
    {
        // Without the blockers each setter would start a ranking of its own, the first one for the
        // new span with the old day. Blocked, the two changes lead to a single refresh().
        const QSignalBlocker blockSpan(m_span);
        const QSignalBlocker blockDay(m_day);
        m_span->setCurrentIndex(int(span));
        m_day->setDate(day);
    }
    if (isVisible()) {
        refresh();
    }
}

Ranking::Span RankingWindow::span() const
{
    return Ranking::Span(m_span->currentIndex());
}

Ranking::DayRange RankingWindow::range() const
{
    return Ranking::RangeOf(span(), m_day->date());
}

QString RankingWindow::message() const
{
    // isHidden() looks at the label's own flag, so the text is also reported while the window
    // itself is not on screen; isVisible() would be false then.
    return m_message->isHidden() ? QString() : m_message->text();
}

bool RankingWindow::busy() const
{
    // A local job counts until its result is taken over or it is superseded; superseded threads
    // that still run do not make the window busy.
    return m_pending != nullptr || m_reader->busy();
}

QString RankingWindow::SpanText(Ranking::Span span, const QDate &day)
{
    const QLocale names = TextLocale();
    const Ranking::DayRange range = Ranking::RangeOf(span, day);
    switch (span) {
    case Ranking::Span::Day:
        break;
    case Ranking::Span::Week: {
        int year = 0;
        // The year comes from the ISO week and can differ from the day's own: 01.01.2027 is a
        // Friday in week 53 of 2026, so the text reads "Woche 53/2026 (28.12.–03.01.2027)".
        const int week = day.weekNumber(&year);
        return tr("Woche %1/%2 (%3–%4)")
            .arg(week)
            .arg(year)
            .arg(names.toString(range.from, QStringLiteral("dd.MM.")),
                names.toString(range.to, QStringLiteral("dd.MM.yyyy")));
    }
    case Ranking::Span::Month:
        return names.toString(day, QStringLiteral("MMMM yyyy"));
    }
    return names.toString(day, QStringLiteral("dddd, dd.MM.yyyy"));
}

QString RankingWindow::ProblemText(const ChainRanking &ranking)
{
    switch (ranking.problem) {
    case CentralProblem::None:
    case CentralProblem::NotConfigured:
        return QString();
    case CentralProblem::Unreachable:
        return tr("Die Zentrale ist nicht erreichbar. Der Filialvergleich kann nicht gelesen "
                  "werden; die Zeitmessung läuft weiter.");
    case CentralProblem::PasswordRefused:
        return tr("Die Zentrale hat das Passwort abgelehnt. Bitte die Anmeldung in den "
                  "Einstellungen der Zentrale prüfen; die Zeitmessung läuft weiter.");
    case CentralProblem::AccessDenied:
        return tr("Die Zentrale lässt diese Anmeldung den Filialvergleich nicht lesen. Bitte in "
                  "den Einstellungen der Zentrale eine Anmeldung für Auswertungen eintragen.");
    // Here the detail is put into the sentence as the version needed, not as an error text.
    case CentralProblem::SchemaTooOld:
        return tr("Die Datenbank der Zentrale ist zu alt für den Filialvergleich (Version %1, "
                  "benötigt %2).")
            .arg(ranking.schemaVersion)
            .arg(ranking.detail);
    // These have no sentence of their own and share the general one below. They are listed instead
    // of using a default, so that a compiler can warn when a new problem is not handled.
    case CentralProblem::TlsUnavailable:
    case CentralProblem::CertificateRejected:
    case CentralProblem::CaCertificateMissing:
    case CentralProblem::LaneTaken:
    case CentralProblem::Failed:
        break;
    }
    return tr("Der Filialvergleich kann nicht gelesen werden (%1).")
        .arg(centralStatusText({ ranking.problem, 0, ranking.schemaVersion, ranking.detail }));
}

void RankingWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Ranks anew at each showing, since changes made while the window was hidden only stored their
    // values.
    refresh();
}

double RankingWindow::conspicuousShare() const
{
    // Read from the file at each refresh, so a changed setting takes effect with the next ranking,
    // without restarting the window.
    return m_settingsFile.isEmpty() ? FigureSettings().conspicuousShare
                                    : FigureSettingsStore(m_settingsFile).read().conspicuousShare;
}

// Withdraws the local job still pending, then starts exactly one new ranking. It returns at once;
// the tables keep their old groups until the answer arrives.
void RankingWindow::refresh()
{
    const Ranking::DayRange days = range();
    const double share = conspicuousShare();
    m_rule->setText(tr("Platz nach dem Anteil im Ziel, dann nach dem Mittel der Gesamtzeit. "
                       "Auffällig (mehr als %1 der Fahrzeuge nicht gezählt) steht hinter allen "
                       "anderen, denn die Zeiten beruhen auf zu wenigen Fahrzeugen.")
                        .arg(Statistics::ShareText(share)));
    updateHeadline();
    if (m_pending) {
        // The flag saves the old worker its summing if it is still reading cars. Resetting
        // m_pending is what keeps its result off the screen, whatever stage it has reached.
        m_pending->cancelled = true;
        m_pending.reset();
    }
    if (showsChain()) {
        m_reader->ask(m_central, days.from, days.to, share);
        showBusy(true);
        return;
    }
    m_reader->forget();
    auto job = std::make_shared<LocalJob>();
    // The only part on this thread: the source takes what it must copy here.
    job->query = m_source->timesQuery(days.from, days.to);
    // The target is also fetched here and stored as a number, so the worker never calls back into
    // the window's owner.
    job->targetMs = m_target ? m_target() : 0;
    job->conspicuousShare = share;
    if (!m_settingsFile.isEmpty()) {
        QSettings settings(m_settingsFile, QSettings::IniFormat);
        job->dayparts = Dayparts::Read(settings);
        job->shifts = Shifts::Read(settings);
    }
    // The lambda holds the job by shared pointer and does not capture the window, so a superseded
    // job lives on until its own thread is done with it.
    QThread *thread = QThread::create([job] {
        const std::vector<CarTimes> cars = job->query();
        // Releases whatever the query holds as soon as the cars are read, instead of keeping it
        // through the summing.
        job->query = nullptr;
        // The only place where cancelling is noticed: a job cancelled during the query stops here,
        // one cancelled later sums to the end and is dropped by the finished handler.
        if (job->cancelled) {
            return;
        }
        const Statistics::Summary summary
            = Statistics::Summarize(cars, job->dayparts, &job->shifts, job->targetMs);
        job->days = Ranking::DaysOf(summary);
        job->daypartGroups = Ranking::DaypartsOf(summary, job->dayparts);
        job->shiftGroups = Ranking::ShiftsOf(summary, job->shifts);
        // The three lists are ranked separately by the same share, so each table has its own
        // places.
        Ranking::Rank(job->days, job->conspicuousShare);
        Ranking::Rank(job->daypartGroups, job->conspicuousShare);
        Ranking::Rank(job->shiftGroups, job->conspicuousShare);
    });
    m_pending = job;
    // Superseded threads stay listed too, because the destructor has to wait for all of them.
    m_running.append(thread);
    // Connected before start(), so that even a very short run is not missed. With this window as
    // context the handler runs on the window's thread, the only one to touch m_running and
    // m_pending.
    connect(thread, &QThread::finished, this, [this, thread, job] {
        m_running.removeOne(thread);
        // finished is emitted shortly before the thread really ends, so it is waited for before
        // the delete.
        thread->wait();
        delete thread;
        // After three quick refreshes three threads may end in any order, but only the third job
        // equals m_pending and is shown; the others are just cleaned up.
        if (job == m_pending) {
            // Must come before showLocalRanking(): its showBusy(false) asks busy(), which stays
            // true while m_pending is set.
            m_pending.reset();
            showLocalRanking(job);
        }
    });
    showBusy(true);
    thread->start();
}

void RankingWindow::updateHeadline(const QString &place)
{
    const QString span = SpanText(this->span(), m_day->date());
    QString text
        = showsChain() ? tr("Alle Filialen – %1").arg(span) : tr("Diese Filiale – %1").arg(span);
    if (!place.isEmpty()) {
        text += QStringLiteral(" – ") + place;
    }
    m_headline->setText(text);
}

void RankingWindow::showChainRanking(const ChainRanking &ranking)
{
    showBusy(false);
    // The settings may have become incomplete since the question was sent; the answer then no
    // longer belongs to the page on show.
    if (!showsChain()) {
        return;
    }
    if (ranking.problem != CentralProblem::None) {
        // Emptied, so that places from an earlier span do not stand under the new headline.
        m_sites->setGroups({});
        updateHeadline();
        showMessage(ProblemText(ranking), ranking.detail);
    } else {
        m_sites->setGroups(ranking.sites);
        const int place = ranking.ownPlace();
        // The headline gains a part such as "Platz 3 von 12". Place 0 means that this site is not
        // in the ranking, and the headline then names only the span.
        updateHeadline(place > 0
                ? tr("%1: Platz %2 von %3").arg(m_central.site).arg(place).arg(ranking.sites.size())
                : QString());
        // Tested before the place: with no sites at all the own place is missing too, and the
        // message about this site alone would mislead.
        if (ranking.sites.empty()) {
            showMessage(tr("Keine Fahrzeuge in diesem Zeitraum."));
        } else if (place == 0) {
            showMessage(
                tr("Diese Filiale (%1) hat in diesem Zeitraum keine Fahrzeuge in der Zentrale.")
                    .arg(m_central.site));
        } else {
            showMessage(QString());
        }
    }
    emit rankingShown();
}

void RankingWindow::showLocalRanking(const std::shared_ptr<LocalJob> &job)
{
    showBusy(false);
    m_days->setGroups(job->days);
    m_dayparts->setGroups(job->daypartGroups);
    m_shifts->setGroups(job->shiftGroups);
    showMessage(job->days.empty() ? tr("Keine Fahrzeuge in diesem Zeitraum.") : QString());
    emit rankingShown();
}

void RankingWindow::showMessage(const QString &text, const QString &detail)
{
    m_message->setText(text);
    m_message->setToolTip(detail);
    // An empty text hides the label, which also makes message() return an empty string.
    m_message->setVisible(!text.isEmpty());
}

// A request to end the busy state holds only if nothing else is on its way: when a chain answer
// arrives while a local job is pending, busy() keeps the bar and the cursor as they are.
void RankingWindow::showBusy(bool busy)
{
    // The window's own cursor: the main window goes on timing cars meanwhile.
    const bool shown = busy || this->busy();
    // Nothing to do if the bar already shows the wanted state; the cursor changes only together
    // with it.
    if (shown == !m_progress->isHidden()) {
        return;
    }
    m_progress->setVisible(shown);
    if (shown) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

QStringList RankingWindow::RankingTitles()
{
    // Creates one empty title per column, so each index below exists; ColName is left empty on
    // purpose.
    QStringList titles(RankingTable::ColumnCount);
    titles[RankingTable::ColRank] = tr("Platz");
    titles[RankingTable::ColCars] = tr("Fahrzeuge");
    titles[RankingTable::ColShare] = tr("Anteil im Ziel");
    titles[RankingTable::ColMean] = tr("Mittel");
    titles[RankingTable::ColP90] = tr("90 %");
    titles[RankingTable::ColLeftOut] = tr("Nicht gezählt");
    return titles;
}
