#pragma once

#include <QString>

#include <functional>
#include <optional>

// Where the chain's central database is and which site and lane this program speaks for. Until
// the server, the database, the user, the site and the lane are all set, nothing is forwarded.
struct CentralSettings
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // libpq's sslmode. Cars leave the site over networks we do not know, so encryption is
    // required unless the chain says otherwise.
    QString sslMode = QStringLiteral("require");
    // The chain's CA certificate (a PEM file): with it the server's certificate can be checked
    // (sslmode verify-ca or verify-full), without it "require" accepts any certificate.
    QString caCertificate;
    QString site;
    QString lane;
    // The login that reads across sites (a member of the reading role). A site's own login may
    // only hand cars in; without a report login the windows try the site's.
    QString reportUser;
    QString reportPassword;

    bool isComplete() const;
    // Enough to read across sites: server, database and a login.
    bool canReport() const;
    // The settings with the report login in place of the site's, when one is set.
    CentralSettings forReport() const;
    // The options the PostgreSQL driver passes to libpq.
    QString connectOptions() const;

    static bool isKnownSslMode(const QString &mode);

    bool operator==(const CentralSettings &o) const;
};

// Seals and opens the password kept in the settings file (the program's data-protection
// service); opening answers nothing for a text this user did not seal.
struct PasswordSeal
{
    // Nothing when the password cannot be sealed (no readable key): then nothing is written.
    std::function<std::optional<QString>(const QString &)> seal;
    std::function<std::optional<QString>(const QString &)> open;
};

// Reads and writes the central settings in the program's settings file, each key in one place.
class CentralSettingsStore
{
public:
    CentralSettingsStore(const QString &iniFile, PasswordSeal seal);

    CentralSettings read() const;
    // False when the file could not be written.
    bool write(const CentralSettings &settings) const;

private:
    QString m_iniFile;
    PasswordSeal m_seal;
};
