/*
 * Holds the rules for the central database settings and moves them between memory and an INI file.
 * The store keeps no copy of the values: each read or write opens the file anew, and passwords
 * pass through the seal's two functions on the way. Reading repairs an unusable port or sslmode by
 * leaving the default in place. The settings then decide for themselves whether they suffice for
 * forwarding or reporting, and build the option text for the PostgreSQL driver.
 */
#include "centralsettings.h"

#include <QSettings>
#include <QStringList>

namespace Keys {
// These names are the file format: renaming one makes values already stored under the old name
// read as unset.
constexpr char Host[] = "Central/Host";
constexpr char Port[] = "Central/Port";
constexpr char Database[] = "Central/Database";
constexpr char User[] = "Central/User";
constexpr char Password[] = "Central/Password";
constexpr char SslMode[] = "Central/SslMode";
constexpr char CaCertificate[] = "Central/CaCertificate";
constexpr char Site[] = "Central/Site";
constexpr char Lane[] = "Central/Lane";
constexpr char ReportUser[] = "Central/ReportUser";
constexpr char ReportPassword[] = "Central/ReportPassword";
} // namespace Keys

namespace {

// How long a connection attempt may take before the site counts the server as unreachable.
constexpr int kConnectTimeoutSeconds = 5;

} // namespace

// Blank text counts as unset and the port must lie in 1..65535. The password is not checked, so
// settings whose password could not be opened can still be complete.
bool CentralSettings::isComplete() const
{
    return !host.trimmed().isEmpty() && !database.trimmed().isEmpty() && !user.trimmed().isEmpty()
        && !site.trimmed().isEmpty() && !lane.trimmed().isEmpty() && port > 0 && port < 65536;
}

// Site and lane are not needed here. The user tested is the one forReport() picks, so a site login
// alone is enough.
bool CentralSettings::canReport() const
{
    return !host.trimmed().isEmpty() && !database.trimmed().isEmpty()
        && !forReport().user.trimmed().isEmpty() && port > 0 && port < 65536;
}

CentralSettings CentralSettings::forReport() const
{
    CentralSettings s = *this;
    // User and password change together, so a report user is never paired with the site's
    // password.
    if (!reportUser.trimmed().isEmpty()) {
        s.user = reportUser;
        s.password = reportPassword;
    }
    return s;
}

bool CentralSettings::isKnownSslMode(const QString &mode)
{
    static const QStringList modes { QStringLiteral("disable"), QStringLiteral("allow"),
        QStringLiteral("prefer"), QStringLiteral("require"), QStringLiteral("verify-ca"),
        QStringLiteral("verify-full") };
    // The match is exact, case included: "Require" is not known.
    return modes.contains(mode);
}

QString CentralSettings::connectOptions() const
{
    // Only known words reach the option string: it is a list the driver splits at ';'.
    const QString mode = isKnownSslMode(sslMode) ? sslMode : CentralSettings().sslMode;
    QString options
        = QStringLiteral("sslmode=%1;connect_timeout=%2").arg(mode).arg(kConnectTimeoutSeconds);
    if (!caCertificate.isEmpty()) {
        // The driver hands the options to libpq as they are, ';' turned into ' ': a path is
        // quoted as libpq reads values, and one with a ';' names a file that cannot exist.
        QString path = caCertificate;
        // Backslashes must be doubled first, or those added before quotes would be doubled too:
        // C:\it's.pem becomes C:\\it\'s.pem.
        path.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\''), QLatin1String("\\'"))
            .replace(QLatin1Char(';'), QLatin1Char('/'));
        options += QStringLiteral(";sslrootcert='%1'").arg(path);
    }
    return options;
}

// Compares the stored text untrimmed; a new field has to be added here too, or a change to it goes
// unnoticed.
bool CentralSettings::operator==(const CentralSettings &o) const
{
    return host == o.host && port == o.port && database == o.database && user == o.user
        && password == o.password && sslMode == o.sslMode && caCertificate == o.caCertificate
        && site == o.site && lane == o.lane
        && reportUser == o.reportUser && reportPassword == o.reportPassword;
}

CentralSettingsStore::CentralSettingsStore(const QString &iniFile, PasswordSeal seal)
    : m_iniFile(iniFile)
    , m_seal(std::move(seal))
{
}

CentralSettings CentralSettingsStore::read() const
{
    const QSettings ini(m_iniFile, QSettings::IniFormat);
    CentralSettings s;
    s.host = ini.value(QLatin1String(Keys::Host)).toString();
    bool ok = false;
    const int port = ini.value(QLatin1String(Keys::Port)).toString().toInt(&ok);
    // Text that is no number, or one out of range such as 70000, leaves the default 5432.
    if (ok && port > 0 && port < 65536) {
        s.port = port;
    }
    s.database = ini.value(QLatin1String(Keys::Database)).toString();
    s.user = ini.value(QLatin1String(Keys::User)).toString();
    const auto open = [&](const char *key) {
        const QString sealed = ini.value(QLatin1String(key)).toString();
        const auto password = m_seal.open(sealed);
        if (!password) {
            qWarning("A central database password cannot be read for this user.");
        }
        // A password that cannot be opened becomes empty, and the other settings are still read.
        return password.value_or(QString());
    };
    s.password = open(Keys::Password);
    const QString mode = ini.value(QLatin1String(Keys::SslMode), s.sslMode).toString();
    if (CentralSettings::isKnownSslMode(mode)) {
        s.sslMode = mode;
    }
    s.caCertificate = ini.value(QLatin1String(Keys::CaCertificate)).toString();
    s.site = ini.value(QLatin1String(Keys::Site)).toString();
    s.lane = ini.value(QLatin1String(Keys::Lane)).toString();
    s.reportUser = ini.value(QLatin1String(Keys::ReportUser)).toString();
    // Without a report user the report password is not opened, so it cannot cause a warning.
    if (!s.reportUser.isEmpty()) {
        s.reportPassword = open(Keys::ReportPassword);
    }
    return s;
}

bool CentralSettingsStore::write(const CentralSettings &s) const
{
    // A password that cannot be sealed keeps every stored value as it was.
    const std::optional<QString> sealed = m_seal.seal(s.password);
    // Both passwords are sealed before the first setValue, so a failure of either one leaves no
    // half-updated file.
    const std::optional<QString> reportSealed = m_seal.seal(s.reportPassword);
    if (!sealed || !reportSealed) {
        return false;
    }
    QSettings ini(m_iniFile, QSettings::IniFormat);
    ini.setValue(QLatin1String(Keys::Host), s.host);
    ini.setValue(QLatin1String(Keys::Port), s.port);
    ini.setValue(QLatin1String(Keys::Database), s.database);
    ini.setValue(QLatin1String(Keys::User), s.user);
    ini.setValue(QLatin1String(Keys::Password), *sealed);
    ini.setValue(QLatin1String(Keys::SslMode), s.sslMode);
    ini.setValue(QLatin1String(Keys::CaCertificate), s.caCertificate);
    ini.setValue(QLatin1String(Keys::Site), s.site);
    ini.setValue(QLatin1String(Keys::Lane), s.lane);
    ini.setValue(QLatin1String(Keys::ReportUser), s.reportUser);
    ini.setValue(QLatin1String(Keys::ReportPassword), *reportSealed);
    // Forces the write now; otherwise it could happen after status() was asked, and a failure
    // would be missed.
    ini.sync();
    return ini.status() == QSettings::NoError;
}
