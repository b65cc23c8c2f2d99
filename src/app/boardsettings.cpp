/*
 * Keeps the board's settings in an INI file, with one key per value. Reading checks each number
 * against its range and falls back to that value's own default, so one damaged entry does not
 * disturb the others. The token goes through PasswordVault with the key file in both directions.
 * The store holds only the two file names and opens the settings anew for each read or write.
 */
#include "boardsettings.h"

#include "passwordvault.h"

#include <QRandomGenerator>
#include <QSettings>

namespace {

// The part before the slash becomes the section in the INI file. Renaming a key makes a value
// stored under the old name count as absent.
const QString kHttpEnabledKey = QStringLiteral("Board/HttpEnabled");
const QString kHttpPortKey = QStringLiteral("Board/HttpPort");
const QString kTokenKey = QStringLiteral("Board/Token");
const QString kOverGoalKey = QStringLiteral("Alerts/OverGoal");
const QString kQueueKey = QStringLiteral("Alerts/Queue");
const QString kQueueLengthKey = QStringLiteral("Alerts/QueueLength");
const QString kBarrierKey = QStringLiteral("Alerts/Barrier");
const QString kSoundKey = QStringLiteral("Alerts/Sound");

// A missing key, text that is no number and a number out of range end alike in the fallback;
// nothing is clamped, so a port of 70000 gives the default and not 65535.
int readNumber(const QSettings &settings, const QString &key, int fallback, int least, int most)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok && value >= least && value <= most ? value : fallback;
}

// Only 0 and 1 count as stored flags. That is why write() turns its bools into numbers: QSettings
// would put them down as true or false, which toInt() cannot parse.
bool readFlag(const QSettings &settings, const QString &key, bool fallback)
{
    return readNumber(settings, key, fallback ? 1 : 0, 0, 1) == 1;
}

} // namespace

BoardSettingsStore::BoardSettingsStore(const QString &iniFile, const QString &keyFile)
    : m_iniFile(iniFile)
    , m_keyFile(keyFile)
{
}

BoardSettings BoardSettingsStore::read() const
{
    const QSettings settings(m_iniFile, QSettings::IniFormat);
    const BoardSettings defaults;
    BoardSettings s;
    s.httpEnabled = readFlag(settings, kHttpEnabledKey, defaults.httpEnabled);
    s.httpPort = quint16(readNumber(settings, kHttpPortKey, defaults.httpPort, 1, 65535));
    const QString sealed = settings.value(kTokenKey).toString();
    if (!sealed.isEmpty()) {
        s.token = PasswordVault(m_keyFile).unprotect(sealed).value_or(QString());
    }
    s.alerts.overGoal = readFlag(settings, kOverGoalKey, defaults.alerts.overGoal);
    s.alerts.queue = readFlag(settings, kQueueKey, defaults.alerts.queue);
    s.alerts.queueLength
        = readNumber(settings, kQueueLengthKey, defaults.alerts.queueLength, 1, 99);
    s.alerts.barrier = readFlag(settings, kBarrierKey, defaults.alerts.barrier);
    s.alerts.sound = readFlag(settings, kSoundKey, defaults.alerts.sound);
    return s;
}

bool BoardSettingsStore::write(const BoardSettings &s) const
{
    // When sealing fails, the other values are still written and the token already in the file
    // stays as it was; the result is then false.
    const std::optional<QString> sealed = PasswordVault(m_keyFile).protect(s.token);
    QSettings settings(m_iniFile, QSettings::IniFormat);
    settings.setValue(kHttpEnabledKey, s.httpEnabled ? 1 : 0);
    settings.setValue(kHttpPortKey, int(s.httpPort));
    if (sealed) {
        settings.setValue(kTokenKey, *sealed);
    }
    settings.setValue(kOverGoalKey, s.alerts.overGoal ? 1 : 0);
    settings.setValue(kQueueKey, s.alerts.queue ? 1 : 0);
    settings.setValue(kQueueLengthKey, s.alerts.queueLength);
    settings.setValue(kBarrierKey, s.alerts.barrier ? 1 : 0);
    settings.setValue(kSoundKey, s.alerts.sound ? 1 : 0);
    // Forces the values out to the file now, so that status() below tells of a failed write.
    settings.sync();
    return sealed.has_value() && settings.status() == QSettings::NoError;
}

QString BoardSettingsStore::NewToken()
{
    // Without the letters and digits that are mistaken for each other (0/O, 1/l/I).
    static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    constexpr int kLength = 20;
    QString token;
    // The alphabet has 56 characters and sizeof counts the closing zero as a 57th, hence the - 1:
    // bounded() leaves out its upper limit and yields 0 to 55. The numbers come from the operating
    // system's random source.
    for (int i = 0; i < kLength; ++i) {
        token += QLatin1Char(
            kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))]);
    }
    return token;
}
