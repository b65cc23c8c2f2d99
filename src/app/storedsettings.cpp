/*
 * Loads and saves the program's settings through QSettings in an INI file, with the password
 * passing through the vault both ways. read() starts from the defaults of StoredSettings and
 * replaces only what it can read, noting in `unreadable` the ordered numbers and the password that
 * failed; UnreadableMessage() turns those keys into one sentence for the user. write() sets the
 * values and syncs once at the end. Both directions share the names in Keys, so renaming one would
 * leave its stored value behind.
 */
#include "storedsettings.h"

#include "core/configrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <climits>
#include <optional>

namespace Keys {
constexpr char Left[] = "Left";
constexpr char Top[] = "Top";
constexpr char Width[] = "Width";
constexpr char Height[] = "Height";
constexpr char Sound[] = "Sound";
constexpr char Port[] = "Port";
constexpr char Alg[] = "Alg";
constexpr char FilterInd[] = "FilterInd";
constexpr char Monitor[] = "Monitor";
constexpr char Splitter[] = "Splitter";
constexpr char LimitTime[] = "LimitTime";
constexpr char Xren[] = "Xren";
constexpr char ChainUrl[] = "Links/Chain";
constexpr char MakerUrl[] = "Links/Maker";
constexpr char BarrierWarning[] = "Barriers/WarningTime";
constexpr char GuardOrder[] = "Barriers/GuardOrder";
constexpr char GuardWindow[] = "Barriers/GuardWindow";
constexpr char DailyProtocol[] = "History/DailyProtocol";
} // namespace Keys

// Compares field by field, so a new setting has to be added here too; otherwise two states that
// differ only in it would count as equal.
bool StoredSettings::operator==(const StoredSettings &o) const
{
    return left == o.left && top == o.top && width == o.width && height == o.height
        && sound == o.sound && port == o.port && alg == o.alg && filterInd == o.filterInd
        && monitor == o.monitor && splitter == o.splitter && limitTime == o.limitTime
        && password == o.password && chainUrl == o.chainUrl && makerUrl == o.makerUrl
        && barrierWarningMs == o.barrierWarningMs && guardOrderMs == o.guardOrderMs
        && guardWindowMs == o.guardWindowMs
        && dailyProtocol == o.dailyProtocol;
}

// The application name is read at each call and becomes the file's base name, so it has to be set
// before the store is made.
QString SettingsStore::UserIniFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(
        QStringLiteral("Chronavik/") + QCoreApplication::applicationName() + QStringLiteral(".conf"));
}

// Must differ from UserIniFile() in the suffix only, so that each program finds the key beside the
// settings it belongs to.
QString SettingsStore::UserKeyFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(
        QStringLiteral("Chronavik/") + QCoreApplication::applicationName() + QStringLiteral(".key"));
}

std::unique_ptr<SettingsStore> SettingsStore::forUser()
{
    return std::make_unique<SettingsStore>(UserIniFile(), UserKeyFile());
}

SettingsStore::SettingsStore(const QString &iniFile, const QString &keyFile)
    : m_settings(iniFile, QSettings::IniFormat)
    , m_keyFile(keyFile)
    , m_vault(keyFile)
{
}

namespace {

// A stored 32-bit number, signed or unsigned as written; nothing when missing or not a number.
std::optional<int> readNumber(const QSettings &s, const char *key)
{
    const QVariant value = s.value(QLatin1String(key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = value.toString().trimmed().toLongLong(&ok);
    // The range spans both ways of writing a 32-bit number, which is why the text is parsed in 64
    // bits first.
    if (!ok || n < INT_MIN || n > qlonglong(UINT_MAX)) {
        return std::nullopt;
    }
    // The low 32 bits are taken as signed: 4294967295 gives -1 and -5 stays -5, while 4294967296
    // was already refused above.
    return int(quint32(n));
}

} // namespace

StoredSettings SettingsStore::read()
{
    StoredSettings s;
    // Takes in what other writers have put into the file since it was last read.
    m_settings.sync();
    s.chainUrl = m_settings.value(QLatin1String(Keys::ChainUrl), s.chainUrl).toString();
    s.makerUrl = m_settings.value(QLatin1String(Keys::MakerUrl), s.makerUrl).toString();
    // A stored 5000 becomes 60000, and so does a negative number; a missing or damaged one leaves
    // the default of 300000. Neither ends the reading or is listed in `unreadable`.
    if (const auto warning = readNumber(m_settings, Keys::BarrierWarning)) {
        // At least a minute: a shorter time would warn about every car that is being served.
        s.barrierWarningMs = qMax(60000, *warning);
    }
    // Up to a minute; a damaged or negative one leaves the guard off.
    for (const auto &[key, target] : { std::pair { Keys::GuardOrder, &s.guardOrderMs },
             std::pair { Keys::GuardWindow, &s.guardWindowMs } }) {
        // 90000 is cut to 60000; 4294967295 reads as -1 and so leaves the default 0.
        if (const auto ms = readNumber(m_settings, key); ms && *ms >= 0) {
            *target = qMin(*ms, 60000);
        }
    }
    s.dailyProtocol
        = m_settings.value(QLatin1String(Keys::DailyProtocol), s.dailyProtocol).toBool();

    // The numbers in their order. A missing one ends the reading (a file from before it
    // existed); a damaged one keeps its default alone and is told, so that one bad value never
    // resets the others.
    int sound = s.sound ? 1 : 0;
    // Sound and port go through local ints, because the table below writes through int pointers
    // and both are converted after the loop.
    int port = s.port;
    struct Number
    {
        const char *key;
        int *target;
    };
    // The order matters: the loop stops at the first missing key, so a new number belongs at the
    // end. Put in the middle, it would make an older file lose the values after it.
    const Number numbers[] = { { Keys::Left, &s.left }, { Keys::Top, &s.top },
        { Keys::Width, &s.width }, { Keys::Height, &s.height }, { Keys::Sound, &sound },
        { Keys::Port, &port }, { Keys::Alg, &s.alg }, { Keys::FilterInd, &s.filterInd },
        { Keys::Monitor, &s.monitor }, { Keys::Splitter, &s.splitter },
        { Keys::LimitTime, &s.limitTime } };
    for (const Number &n : numbers) {
        // Asked for apart from readNumber(), which gives nothing for a missing and for a damaged
        // value alike.
        const QVariant stored = m_settings.value(QLatin1String(n.key));
        if (!stored.isValid()) {
            break;
        }
        if (const auto value = readNumber(m_settings, n.key)) {
            *n.target = *value;
            // The port is recognised by the address of its target, so this turns true only for a
            // readable stored port, even one equal to the default.
            s.portStored = s.portStored || n.target == &port;
        } else {
            s.unreadable << QLatin1String(n.key);
        }
    }
    s.sound = sound != 0;
    // Only the low byte counts: 258 becomes 2 and -1 becomes 255.
    s.port = port & 0xFF;
    s.alg = ConfigRules::DecodingModeFromStored(s.alg);
    // The password is read whatever the numbers are: a program that starts unguarded would
    // write it away at its next exit.
    const QString stored = m_settings.value(QLatin1String(Keys::Xren)).toString();
    if (const auto password = m_vault.unprotect(stored)) {
        s.password = *password;
    } else {
        s.unreadable << QLatin1String(Keys::Xren);
    }
    return s;
}

QString SettingsStore::UnreadableMessage(const QStringList &keys)
{
    if (keys.isEmpty()) {
        return QString();
    }
    QStringList parts;
    // Keys appear as they stand in the file, except the password's: Width and Port give "Width,
    // Port".
    for (const QString &key : keys) {
        parts << (key == QLatin1String(Keys::Xren) ? QCoreApplication::translate("SettingsStore",
                      "das Kennwort (für diesen Benutzer nicht lesbar, es gilt "
                      "keines; neu setzen unter F2)")
                                                   : key);
    }
    return QCoreApplication::translate("SettingsStore",
        "Gespeicherte Einstellungen beschädigt, es gelten die "
        "Standardwerte für: %1")
        .arg(parts.join(QStringLiteral(", ")));
}

bool SettingsStore::write(const StoredSettings &s)
{
    m_settings.setValue(QLatin1String(Keys::Left), s.left);
    m_settings.setValue(QLatin1String(Keys::Top), s.top);
    m_settings.setValue(QLatin1String(Keys::Width), s.width);
    m_settings.setValue(QLatin1String(Keys::Height), s.height);
    m_settings.setValue(QLatin1String(Keys::Port), s.port);
    m_settings.setValue(QLatin1String(Keys::Alg), s.alg);
    m_settings.setValue(QLatin1String(Keys::Sound), s.sound ? 1 : 0);
    m_settings.setValue(QLatin1String(Keys::FilterInd), s.filterInd);
    m_settings.setValue(QLatin1String(Keys::Monitor), s.monitor);
    m_settings.setValue(QLatin1String(Keys::Splitter), s.splitter);
    m_settings.setValue(QLatin1String(Keys::LimitTime), s.limitTime);
    // A password that cannot be sealed leaves the stored one as it was; writing it as empty
    // would unguard the program from the next start on.
    const std::optional<QString> sealed = m_vault.protect(s.password);
    if (sealed) {
        m_settings.setValue(QLatin1String(Keys::Xren), *sealed);
    }
    m_settings.setValue(QLatin1String(Keys::ChainUrl), s.chainUrl);
    m_settings.setValue(QLatin1String(Keys::MakerUrl), s.makerUrl);
    m_settings.setValue(QLatin1String(Keys::BarrierWarning), s.barrierWarningMs);
    m_settings.setValue(QLatin1String(Keys::GuardOrder), s.guardOrderMs);
    m_settings.setValue(QLatin1String(Keys::GuardWindow), s.guardWindowMs);
    m_settings.setValue(QLatin1String(Keys::DailyProtocol), s.dailyProtocol);
    // Has to come before status() is asked, which otherwise could not tell whether the file was
    // written.
    m_settings.sync();
    // A password that could not be sealed makes the result false even when the other values were
    // saved.
    return sealed && m_settings.status() == QSettings::NoError;
}
