#pragma once

#include "core/figurerules.h"
#include "outputfolder.h"
#include "reportblocks.h"
#include "stats/cartimes.h"
#include "stats/dayparts.h"
#include "stats/shifts.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

// The week report ("Wochenbericht", Monday to Sunday) and the month report ("Monatsbericht") of a
// span of business days: the whole span, each day, shift and daypart, and the best and the worst
// shift that ran in it.
struct PeriodReportInputs
{
    enum class Kind { Week, Month };
    Kind kind = Kind::Week;
    QDate first;
    QDate last;
    qint64 targetMs = 150000;
    Dayparts dayparts = Dayparts::Defaults();
    Shifts shifts = Shifts::Defaults();
    // Where the business day begins: a shift's cars after it still belong to the day it began on.
    int dayStartMinute = 0;
    QString applicationTitle;
    QDateTime now;
    double conspicuousShare = FigureSettings().conspicuousShare;
};

// The page as ISO-8859-1 bytes. `cars` are those of the span's business days and may hold the
// day after it as well, whose cars count only for a night shift that began in the span.
QByteArray PeriodReportHtml(const std::vector<CarTimes> &cars, const PeriodReportInputs &inputs);

// "Wochenbericht-2026-KW51" or "Monatsbericht-2026-12".
QString PeriodReportName(const PeriodReportInputs &inputs);

// The page and its PDF in the folder, beside earlier ones of the name.
ReportFiles WritePeriodReport(const OutputFolder &folder, const std::vector<CarTimes> &cars,
    const PeriodReportInputs &inputs);
