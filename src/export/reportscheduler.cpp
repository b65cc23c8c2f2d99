/*
 * Finds the day, week and month spans that have ended since the marks in the memory file, has
 * their reports written and moves the marks on. The work passes through a list of tasks: prepare()
 * asks due() for the spans and gives each a query, Write() runs the queries and fills in the files
 * or an error, and finish() reads those results to decide which marks may advance. The three steps
 * must run in that order on the same list, and run() does so on one thread. Between checks the
 * marks live in the memory file, while m_failing keeps whether the last trouble has been told.
 */
#include "reportscheduler.h"

#include "core/figurerules.h"
#include "dailyreport.h"
#include "periodreport.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

namespace Keys {
const QString Enabled = QStringLiteral("Reports/Automatic");
// The last day of the last span of each kind that was written (or given up), ISO dates.
const QString LastDay = QStringLiteral("Reports/LastDay");
const QString LastWeek = QStringLiteral("Reports/LastWeek");
const QString LastMonth = QStringLiteral("Reports/LastMonth");
} // namespace Keys

// Returns a reference to one of the constants above, so the caller may keep it. The day's key
// stands after the switch so that every path returns something.
const QString &keyOf(ReportSpan::Kind kind)
{
    switch (kind) {
    case ReportSpan::Kind::Week:
        return Keys::LastWeek;
    case ReportSpan::Kind::Month:
        return Keys::LastMonth;
    case ReportSpan::Kind::Day:
        break;
    }
    return Keys::LastDay;
}

// A missing or unreadable entry gives an invalid date, which due() takes as a sign to set the
// marks anew.
QDate storedDate(const QSettings &settings, const QString &key)
{
    return QDate::fromString(settings.value(key).toString(), Qt::ISODate);
}

// The Sunday that ends the week holding day.
QDate sundayOf(const QDate &day)
{
    // Qt counts Monday as 1 and Sunday as 7: a Wednesday moves on by 7 - 3 = 4 days, a Sunday
    // stays where it is.
    return day.addDays(7 - day.dayOfWeek());
}

QDate monthEndOf(const QDate &day)
{
    return QDate(day.year(), day.month(), day.daysInMonth());
}

// Whether a span whose last business day is `last` has ended by now with its last shift: the
// shift in force when the next business day begins may have begun in the span and run on.
bool spanHasEnded(const QDate &last, int dayStartMinute, const Shifts &shifts, const QDateTime &now)
{
    const QDate next = last.addDays(1);
    // Asks for the shift at the very minute the next business day begins, the first moment that no
    // longer belongs to the span.
    const FigureRules::ShiftKey key
        = FigureRules::ShiftAt(shifts.starts(), next, dayStartMinute * 60, dayStartMinute);
    // With no shift at that minute, or one that counts for the next day, nothing of the span is
    // still running. The clock is not needed then, because due() only asks about spans whose last
    // day is over.
    if (key.index < 0 || key.day > last) {
        return true;
    }
    const int start = shifts.starts()[size_t(key.index)];
    // Adding seconds carries the end over midnight: a start of 1320 (22:00) with 480 minutes ends
    // at 06:00 on the following date.
    const QDateTime end = QDateTime(key.startedOn, QTime(start / 60, start % 60))
                              .addSecs(qint64(shifts.lengthMinutes(key.index)) * 60);
    return now >= end;
}

} // namespace

ReportScheduler::ReportScheduler(QString settingsFile, QString memoryFile, Clock clock)
    : m_settingsFile(std::move(settingsFile))
    , m_memoryFile(std::move(memoryFile))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

QString ReportScheduler::MemoryFileBeside(const QString &settingsFile)
{
    const QFileInfo settings(settingsFile);
    // Only the last suffix is split off, so "a.b.conf" gives "a.b-reports.conf".
    return settings.dir().filePath(
        settings.completeBaseName() + QStringLiteral("-reports.") + settings.suffix());
}

bool ReportScheduler::IsEnabled(const QString &settingsFile)
{
    return QSettings(settingsFile, QSettings::IniFormat).value(Keys::Enabled, true).toBool();
}

bool ReportScheduler::SetEnabled(const QString &settingsFile, bool enabled)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(Keys::Enabled, enabled);
    // Writes the file now; without it the status below would be asked before the value had gone to
    // disk.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::vector<ReportSpan> ReportScheduler::due(int dayStartMinute, const Shifts &shifts)
{
    const QDateTime now = m_clock();
    const QDate today = FigureRules::BusinessDay(now, dayStartMinute);
    // The business day under way is never reported; the one before it is the newest that can be.
    const QDate ended = today.addDays(-1);
    const bool enabled = IsEnabled(m_settingsFile);
    QSettings settings(m_memoryFile, QSettings::IniFormat);
    const QDate lastDay = storedDate(settings, Keys::LastDay);
    const QDate lastWeek = storedDate(settings, Keys::LastWeek);
    const QDate lastMonth = storedDate(settings, Keys::LastMonth);
    // Without a valid day the marks must stay untouched, or they would be overwritten with empty
    // dates.
    if (!today.isValid()) {
        return {};
    }
    // One unreadable mark is enough to set all three anew, so that the kinds begin from the same
    // day.
    if (!enabled || !lastDay.isValid() || !lastWeek.isValid() || !lastMonth.isValid()) {
        // Nothing of the past: from here on, the days to come. Written only when it changes,
        // not at every check while the reports are off.
        const QDate next = ended.addDays(1);
        // Each mark is the last span that is already over. If ended is Wednesday 15 May 2024, the
        // day mark is 15 May, the week mark Sunday 12 May and the month mark 30 April. A Sunday or
        // a month's last day counts as over itself.
        const std::pair<const QString &, QDate> marks[]
            = { { Keys::LastDay, ended }, { Keys::LastWeek, sundayOf(ended.addDays(-6)) },
                  { Keys::LastMonth, QDate(next.year(), next.month(), 1).addDays(-1) } };
        for (const auto &[key, day] : marks) {
            if (storedDate(settings, key) != day) {
                settings.setValue(key, day.toString(Qt::ISODate));
            }
        }
        return {};
    }
    const QDate oldest = today.addDays(-kCatchUpDays);
    std::vector<ReportSpan> spans;
    // Starts after the mark, but no earlier than the catch-up limit: with a mark of 1 March and
    // today 10 May, the first day is 9 April.
    for (QDate day = std::max(lastDay.addDays(1), oldest); day <= ended; day = day.addDays(1)) {
        spans.push_back({ ReportSpan::Kind::Day, day, day });
    }
    // The week that holds the starting day is reported whole, even if it began before the limit.
    // The loop stops at the first week whose last shift still runs, so that no later one overtakes
    // it.
    for (QDate sunday = sundayOf(std::max(lastWeek.addDays(1), oldest));
         sunday <= ended && spanHasEnded(sunday, dayStartMinute, shifts, now);
         sunday = sunday.addDays(7)) {
        spans.push_back({ ReportSpan::Kind::Week, sunday.addDays(-6), sunday });
    }
    // Works on month ends: from a mark of 30 April the first candidate is 31 May, and the day
    // after each end leads into the next month.
    for (QDate end = monthEndOf(std::max(lastMonth.addDays(1), oldest));
         end <= ended && spanHasEnded(end, dayStartMinute, shifts, now);
         end = monthEndOf(end.addDays(1))) {
        spans.push_back({ ReportSpan::Kind::Month, QDate(end.year(), end.month(), 1), end });
    }
    return spans;
}

std::vector<ReportTask> ReportScheduler::prepare(
    int dayStartMinute, const Shifts &shifts, const CarSource &source)
{
    std::vector<ReportTask> tasks;
    // Days, weeks and months keep their order from due(), on which the marks in finish() rely.
    for (const ReportSpan &span : due(dayStartMinute, shifts)) {
        ReportTask task;
        task.span = span;
        if (span.kind == ReportSpan::Kind::Day) {
            task.dayCars = source.query(span.first, span.last);
        } else {
            task.spanCars = source.timesQuery(span.first, span.last.addDays(1));
        }
        tasks.push_back(std::move(task));
    }
    return tasks;
}

void ReportScheduler::Write(std::vector<ReportTask> &tasks, const ReportSetup &setup)
{
    for (ReportTask &task : tasks) {
        if (task.span.kind == ReportSpan::Kind::Day) {
            DailyReportInputs in;
            in.day = task.span.first;
            in.targetMs = setup.targetMs;
            in.dayparts = setup.dayparts;
            in.shifts = setup.shifts;
            in.applicationTitle = setup.applicationTitle;
            in.now = setup.now;
            in.conspicuousShare = setup.conspicuousShare;
            task.files = WriteDailyReport(setup.folder, task.dayCars(), in);
            // The query is used up here, which lets go of what it holds before the next report is
            // made.
            task.dayCars = nullptr;
        } else {
            PeriodReportInputs in;
            in.kind = task.span.kind == ReportSpan::Kind::Week ? PeriodReportInputs::Kind::Week
                                                               : PeriodReportInputs::Kind::Month;
            in.first = task.span.first;
            in.last = task.span.last;
            in.targetMs = setup.targetMs;
            in.dayparts = setup.dayparts;
            in.shifts = setup.shifts;
            in.dayStartMinute = setup.dayStartMinute;
            in.applicationTitle = setup.applicationTitle;
            in.now = setup.now;
            in.conspicuousShare = setup.conspicuousShare;
            task.files = WritePeriodReport(setup.folder, task.spanCars(), in);
            task.spanCars = nullptr;
        }
        if (!task.files.error.isEmpty()) {
            // The folder that refused one refuses the rest: they are tried again together.
            break;
        }
    }
}

ReportScheduler::Outcome ReportScheduler::finish(const std::vector<ReportTask> &tasks)
{
    Outcome outcome;
    QSettings settings(m_memoryFile, QSettings::IniFormat);
    // A kind advances only over reports written one after the other: one that failed stays due,
    // and so does every later one of its kind.
    bool stopped[3] = { false, false, false };
    for (const ReportTask &task : tasks) {
        // The kind's value is the index, so a further kind needs a longer array.
        bool &kindStopped = stopped[int(task.span.kind)];
        // Tasks that Write() did not reach after a failure have neither an error nor a page. The
        // page is tested too, so that they do not pass for written.
        const bool written = task.files.error.isEmpty() && !task.files.webPage.isEmpty();
        if (!written) {
            kindStopped = true;
            if (outcome.problem.isEmpty()) {
                outcome.problem = task.files.error;
            }
            continue;
        }
        outcome.written << task.files.webPage << task.files.pdf;
        if (!kindStopped) {
            // Tasks of a kind come oldest first, so the last value set is the newest span of the
            // unbroken run.
            settings.setValue(keyOf(task.span.kind), task.span.last.toString(Qt::ISODate));
        }
    }
    settings.sync();
    if (!outcome.problem.isEmpty()) {
        // True only for the first failure after a success. m_failing is cleared by a call that
        // wrote something and met no problem; a call without tasks leaves it alone.
        outcome.problemIsNew = !m_failing;
        m_failing = true;
    } else if (!outcome.written.isEmpty()) {
        m_failing = false;
    }
    return outcome;
}

ReportScheduler::Outcome ReportScheduler::run(const CarSource &source, ReportSetup setup)
{
    std::vector<ReportTask> tasks = prepare(setup.dayStartMinute, setup.shifts, source);
    if (tasks.empty()) {
        return {};
    }
    // A moment given by the caller stays; otherwise all reports of this run share one reading of
    // the clock.
    if (!setup.now.isValid()) {
        setup.now = m_clock();
    }
    Write(tasks, setup);
    return finish(tasks);
}
