/*
 * Turns a password into text that can be stored, and back, using libsodium's secret-key encryption
 * with a key from a file. The text is the base64 form of a nonce followed by the authentication
 * code and the encrypted bytes. protect() may create the key file at its first use; unprotect()
 * only reads it, since a new key could open nothing sealed before. Both return an empty string for
 * "no password" and nothing for a failure, and callers must keep the two apart.
 */
#include "passwordvault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

PasswordVault::PasswordVault(const QString &keyFile)
    : m_keyFile(keyFile)
{
    // sodium_init() gives 1 when the library is already set up, so a second vault is no error;
    // only a negative result is.
    if (sodium_init() < 0) {
        qFatal("libsodium could not be initialised");
    }
}

QByteArray PasswordVault::loadKey(bool create)
{
    QFile file(m_keyFile);
    if (file.open(QIODevice::ReadOnly)) {
        // One byte more than a key is asked for, so that a file that is too long is noticed as
        // well as a short one.
        const QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
        if (key.size() == crypto_secretbox_KEYBYTES) {
            return key;
        }
        // A key file of the wrong size is left alone even when create is set. Replacing it would
        // be final for whatever was sealed with the old key.
        return QByteArray();
    }
    if (!create) {
        return QByteArray();
    }
    QDir().mkpath(QFileInfo(m_keyFile).absolutePath());
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // Written whole under a temporary name (mkstemp makes it 0600), then linked into place: an
    // interrupted write never leaves a short key file, and a key another copy made first wins.
    QByteArray temporary = QFile::encodeName(m_keyFile) + ".XXXXXX";
    // mkostemp() writes the real name over the X's in place, so temporary names the actual file
    // for the link and unlink below.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return QByteArray();
    }
    // The key is forced to disk before it gets its final name.
    const bool written
        = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
    ::close(fd);
    // link() fails when the name is taken, where a rename would overwrite the other key.
    const bool linked = written && ::link(temporary.constData(), QFile::encodeName(m_keyFile)) == 0;
    // errno is read before unlink(), which could change it.
    const bool raced = written && !linked && errno == EEXIST;
    ::unlink(temporary.constData());
    if (raced) {
        // Reads the key that got there first; false keeps this from trying to create one again.
        return loadKey(false);
    }
    return linked ? key : QByteArray();
}

std::optional<QString> PasswordVault::protect(const QString &password)
{
    if (password.isEmpty()) {
        return QString();
    }
    const QByteArray key = loadKey(true);
    if (key.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray plain = password.toUtf8();
    // A password of 5 bytes takes 24 + 16 + 5 = 45 bytes, which become 60 characters of base64.
    QByteArray sealed(
        crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A new nonce each time: the same password sealed twice gives different texts, and a nonce
    // must not be used again with the same key.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char *>(plain.constData()), quint64(plain.size()), nonce,
        reinterpret_cast<const unsigned char *>(key.constData()));
    return QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> PasswordVault::unprotect(const QString &stored)
{
    if (stored.isEmpty()) {
        return QString();
    }
    const QByteArray sealed = QByteArray::fromBase64(stored.toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    const QByteArray key = loadKey(false);
    // The length is checked before the subtraction below, which would otherwise give a negative
    // size.
    if (key.isEmpty() || sealed.size() < overhead) {
        return std::nullopt;
    }
    QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    // Fails when the key is another one or when any byte was changed, as the authentication code
    // is checked before decrypting.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
            nonce + crypto_secretbox_NONCEBYTES,
            quint64(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
            reinterpret_cast<const unsigned char *>(key.constData()))
        != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(plain);
}
