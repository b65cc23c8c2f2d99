#pragma once

#include "core/carrecord.h"
#include "outputfolder.h"
#include "reportblocks.h"
#include "stats/carsource.h"
#include "stats/dayparts.h"
#include "stats/shifts.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The span of business days a report is of.
struct ReportSpan
{
    enum class Kind { Day, Week, Month };
    Kind kind = Kind::Day;
    QDate first;
    QDate last;
    bool operator==(const ReportSpan &o) const
    {
        return kind == o.kind && first == o.first && last == o.last;
    }
};

// What the reports are measured against and where they go, as the site has it when they are
// written.
struct ReportSetup
{
    OutputFolder folder;
    qint64 targetMs = 150000;
    Dayparts dayparts = Dayparts::Defaults();
    Shifts shifts = Shifts::Defaults();
    int dayStartMinute = 0;
    double conspicuousShare = FigureSettings().conspicuousShare;
    QString applicationTitle;
    QDateTime now;
};

// One report to be written: its span, the query of its cars (made where the source's data lives)
// and, once written, its files or why they are not.
struct ReportTask
{
    ReportSpan span;
    // A day's full records, for the Tagesbericht.
    CarQuery dayCars;
    // A week's or month's times and those of the day after, where a night shift ends.
    TimesQuery spanCars;
    ReportFiles files;
};

// Decides which reports write themselves: the Tagesbericht of each business day once it has
// ended, the Wochenbericht once a Monday-to-Sunday week has, the Monatsbericht once a month has.
// It remembers the last day, week and month written in a file of its own beside the settings
// (the settings file is the user's, written only when the user confirms a change), so that a
// report that fell due while the program was not running is written at the next start and none
// is written twice; a report that could not be written stays due and is tried again at the next
// check. At the very first check (or while switched off) nothing of the past is written: the
// reports begin with the days to come.
class ReportScheduler
{
public:
    // Reports of spans that ended longer ago than this are not written late any more: a program
    // that was not started for a season does not fill the folder with them at once.
    static constexpr int kCatchUpDays = 31;
    using Clock = std::function<QDateTime()>;

    // Switched on or off in settingsFile; what was written is kept in memoryFile.
    ReportScheduler(QString settingsFile, QString memoryFile, Clock clock);
    // "lanetimer-reports.conf" beside "lanetimer.conf".
    static QString MemoryFileBeside(const QString &settingsFile);

    // "Berichte automatisch speichern"; on unless switched off.
    static bool IsEnabled(const QString &settingsFile);
    // False when the file could not be written.
    static bool SetEnabled(const QString &settingsFile, bool enabled);

    // The reports due now, oldest first, days before the week and month they end. A week or
    // month is due once the shift in force at its end has ended too (a night shift that crosses
    // the business day's start), so that its best and worst shift are told of whole shifts.
    std::vector<ReportSpan> due(int dayStartMinute, const Shifts &shifts);
    // The due reports with their cars' queries, made on the caller's thread (the source's).
    std::vector<ReportTask> prepare(
        int dayStartMinute, const Shifts &shifts, const CarSource &source);
    // Reads the cars and writes the reports: on any thread, with nothing of the scheduler's.
    static void Write(std::vector<ReportTask> &tasks, const ReportSetup &setup);

    struct Outcome
    {
        // The files written.
        QStringList written;
        // Why a report could not be written; empty when all were.
        QString problem;
        // The problem is new: the reports were written before it, or it is the first. Said
        // once, not at every check while the folder stays unwritable.
        bool problemIsNew = false;
    };
    // Remembers what was written, on the thread that prepared the tasks.
    Outcome finish(const std::vector<ReportTask> &tasks);
    // prepare, Write and finish on this thread.
    Outcome run(const CarSource &source, ReportSetup setup);

private:
    QString m_settingsFile;
    QString m_memoryFile;
    Clock m_clock;
    bool m_failing = false;
};
