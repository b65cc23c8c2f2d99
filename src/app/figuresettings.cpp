/*
 * Loads and saves the figure settings as numbers in an INI file. Each call opens its own QSettings
 * on the stored path, so the store keeps no values between calls. read() passes each number
 * through readNumber with a default and a range, and write() stores the same keys in the same
 * units.
 */
#include "figuresettings.h"

#include "stats/dayparts.h"

#include <QSettings>

namespace {

// A minute of the day; the two targets and the minimum below are milliseconds.
const QString kDayStartKey = QStringLiteral("Figures/BusinessDayStart");
const QString kTime1TargetKey = QStringLiteral("Figures/Time1Target");
const QString kTime2TargetKey = QStringLiteral("Figures/Time2Target");
const QString kMinimumTotalKey = QStringLiteral("Figures/MinimumTotal");
// Per cent, a whole number.
const QString kConspicuousShareKey = QStringLiteral("Figures/ConspicuousPercent");

// The stored number, or fallback when it is missing, mistyped or outside [least, most].
qint64 readNumber(const QSettings &settings, const QString &key, qint64 fallback, qint64 least,
    qint64 most)
{
    // ok stays false for a missing key and for text that is no number. A day start of 1440 parses
    // but exceeds the limit of 1439, so it also gives the fallback.
    bool ok = false;
    const qint64 value = settings.value(key).toLongLong(&ok);
    return ok && value >= least && value <= most ? value : fallback;
}

} // namespace

FigureSettingsStore::FigureSettingsStore(const QString &iniFile)
    : m_iniFile(iniFile)
{
}

FigureSettings FigureSettingsStore::read() const
{
    QSettings settings(m_iniFile, QSettings::IniFormat);
    // Untouched copy that supplies the fallback for each key.
    const FigureSettings defaults;
    constexpr qint64 kLongestTargetMs = 24 * 3600 * 1000;
    FigureSettings s;
    s.dayStartMinute
        = int(readNumber(settings, kDayStartKey, defaults.dayStartMinute, 0, 24 * 60 - 1));
    s.time1TargetMs
        = readNumber(settings, kTime1TargetKey, defaults.time1TargetMs, 0, kLongestTargetMs);
    s.time2TargetMs
        = readNumber(settings, kTime2TargetKey, defaults.time2TargetMs, 0, kLongestTargetMs);
    s.minimumTotalMs
        = readNumber(settings, kMinimumTotalKey, defaults.minimumTotalMs, 0, kLongestTargetMs);
    s.conspicuousShare = double(readNumber(settings, kConspicuousShareKey,
                             qRound(defaults.conspicuousShare * 100), 1, 100))
        / 100.0;
    // The dayparts' own targets are kept with the dayparts, which the statistics window writes.
    s.dayparts = Dayparts::Read(settings).targets();
    return s;
}

// Leaves s.dayparts out; read() takes those targets from the dayparts' own entries.
bool FigureSettingsStore::write(const FigureSettings &s) const
{
    QSettings settings(m_iniFile, QSettings::IniFormat);
    settings.setValue(kDayStartKey, s.dayStartMinute);
    settings.setValue(kTime1TargetKey, s.time1TargetMs);
    settings.setValue(kTime2TargetKey, s.time2TargetMs);
    settings.setValue(kMinimumTotalKey, s.minimumTotalMs);
    settings.setValue(kConspicuousShareKey, qRound(s.conspicuousShare * 100));
    // setValue() only changes QSettings' memory; sync() writes the file, so status() can report a
    // failed write only after it.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
