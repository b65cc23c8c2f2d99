#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Keeps the settings password out of the settings file in the clear: it is sealed with a random
// key of this user's, kept in a file only the user can read.
class PasswordVault
{
public:
    explicit PasswordVault(const QString &keyFile);

    // Empty for an empty password; nothing when the key cannot be read or made (a damaged or
    // unreadable key file), so that a caller never stores a password as "none".
    std::optional<QString> protect(const QString &password);
    // Nothing when the text was not sealed with this user's key.
    std::optional<QString> unprotect(const QString &stored);

private:
    QByteArray loadKey(bool create);

    QString m_keyFile;
};
