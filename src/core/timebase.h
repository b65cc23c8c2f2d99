#pragma once

#include "tick.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

// Minutes, colon, two-character seconds, truncated toward zero ("%d:%2d" with the blank after the
// colon turned into a zero): 0:05, 2:30, 125:00, 0:-5.
QString FormatDuration(DurationMs ms);

// Whole seconds of a duration text; never fails, unreadable halves count as 0.
int ParseDuration(const QString &text);

// Today as yyyy-mm-dd.
QString DateStamp();
QString DateStamp(const QDate &date);

// The locale's long time format without its time-zone part, e.g. 14:05:09.
QString ClockTimeText();
QString ClockTimeText(const QTime &time, const QLocale &locale);
QString LongTimeFormatWithoutZone(const QLocale &locale);

// The clock time of a Start cell ("14:03:27", also "2:03:27 PM"); invalid when unreadable.
QTime ClockTimeFromText(const QString &text);
