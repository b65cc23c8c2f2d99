#pragma once

#include "core/carrecord.h"
#include "core/figurerules.h"
#include "outputfolder.h"
#include "reportblocks.h"
#include "stats/dayparts.h"
#include "stats/shifts.h"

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
    Shifts shifts = Shifts::Defaults();
    QString applicationTitle;
    QDateTime now;
    // More left-out cars than this share make the day "auffällig".
    double conspicuousShare = FigureSettings().conspicuousShare;
};

// The page as ISO-8859-1 bytes: summary, chart per hour, the three durations, dayparts, shifts and
// hours.
QByteArray DailyReportHtml(const std::vector<CarRecord> &cars, const DailyReportInputs &inputs);

using DailyReportFiles = ReportFiles;
// "Tagesbericht-yyyy-mm-dd.html" and ".pdf" in the folder, beside earlier ones of the day.
DailyReportFiles WriteDailyReport(const OutputFolder &folder, const std::vector<CarRecord> &cars,
    const DailyReportInputs &inputs);
