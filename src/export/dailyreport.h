#pragma once

#include "core/carrecord.h"
#include "stats/dayparts.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

// The daily report ("Tagesbericht") of one day's cars: a web page and the same as a PDF.
struct DailyReportInputs
{
    QDate day;
    qint64 targetMs = 150000;
    Dayparts dayparts = Dayparts::Defaults();
    QString applicationTitle;
    QDateTime now;
};

// The page as ISO-8859-1 bytes: summary, chart per hour, the three durations, dayparts and hours.
QByteArray DailyReportHtml(const std::vector<CarRecord> &cars, const DailyReportInputs &inputs);

// The folder for the files the user reads: "lanetimer" in the user's documents, made when
// missing and readable by the user alone.
QString UserOutputFolder();

// Creates a file that did not exist, readable and writable by the user alone (0600): the name
// as given, else with "-2", "-3", ... before its suffix. Never replaces or follows an existing
// file. Returns the path, empty on failure.
QString CreateExclusiveFile(const QString &folder, const QString &baseName, const QString &suffix,
    const QByteArray &contents);

struct DailyReportFiles
{
    QString webPage;
    QString pdf;
    // Empty on success.
    QString error;
};
// "Tagesbericht-yyyy-mm-dd.html" and ".pdf" in the folder.
DailyReportFiles WriteDailyReport(
    const QString &folder, const std::vector<CarRecord> &cars, const DailyReportInputs &inputs);
