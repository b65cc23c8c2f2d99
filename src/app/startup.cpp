/*
 * Settles what must be known before the program does its work: its language and locales, whether
 * it is the only copy, which backup file it may write, and how termination signals reach the event
 * loop. The locks are taken without waiting, and a failure is returned as a state or a message for
 * the caller to show. Locks and translations last only as long as the objects returned or
 * constructed here. The signal part shares one global socket pair between the handler and the
 * TerminationSignals object.
 */
#include "startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

QString ProgramLanguage(const QLocale &system)
{
    const QString german = QStringLiteral("de");
    // German is the language of the source texts and needs no translation file, so none is looked
    // for.
    if (system.language() == QLocale::C || system.language() == QLocale::German) {
        return german;
    }
    const QString code = QLocale::languageToCode(system.language());
    // "en" leads to :/i18n/lanetimer_en.qm; a language whose file is not among the resources gets
    // German.
    return QFile::exists(QStringLiteral(":/i18n/lanetimer_%1.qm").arg(code)) ? code : german;
}

// Asks the installed translator. Before Translations is constructed, translate() returns its
// source text "de_DE", so the result is German until then.
QLocale TextLocale()
{
    // Each translation names its own locale.
    return QLocale(QCoreApplication::translate("Translations", "de_DE"));
}

Translations::Translations(const QLocale &system)
    : m_language(ProgramLanguage(system))
{
    if (m_language != QLatin1String("de")) {
        if (!m_program.load(QStringLiteral(":/i18n/lanetimer_%1.qm").arg(m_language))
            || !QCoreApplication::installTranslator(&m_program)) {
            // Falling back here, before Qt's texts are loaded, keeps both in the same language.
            m_language = QStringLiteral("de");
        }
    }
    // Qt's own texts are English: its English translation holds nothing, and loads as nothing.
    m_qtTexts = m_language == QLatin1String("en")
        || (m_qt.load(QStringLiteral("qtbase_") + m_language,
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))
            && QCoreApplication::installTranslator(&m_qt));
}

// A QTranslator removes itself from the application when it is destroyed, so nothing needs to be
// uninstalled by hand.
Translations::~Translations() = default;

// Differs from ProgramLanguage() on purpose: on a French system without a translation the texts
// are German, but dates keep the French form.
QLocale ProgramLocale(const QLocale &system)
{
    if (system.language() == QLocale::C) {
        return QLocale(QLocale::German, QLocale::Germany);
    }
    return system;
}

namespace {

// Why nothing can be written into the folder, as the system says it: a probe file written and
// removed again. Empty when the probe succeeds.
QString writeFailure(const QString &dir)
{
    if (!QFileInfo(dir).isDir()) {
        return QCoreApplication::translate(
            "Startup", "Der Ordner %1 fehlt und kann nicht angelegt werden")
            .arg(QDir::toNativeSeparators(dir));
    }
    // The process number keeps the probes of two copies apart, and NewOnly refuses an existing
    // file, so no file but the probe itself is overwritten or removed.
    QFile probe(QDir(dir).filePath(QStringLiteral(".lanetimer-probe-%1").arg(QCoreApplication::applicationPid())));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return probe.errorString();
    }
    // A full disk may still allow an empty file to be created; only writing and flushing some
    // bytes shows that there is room.
    const bool written = probe.write(QByteArray(64, 'x')) == 64 && probe.flush();
    // Read before close() and remove(), which may reset the error.
    const QString error = written ? QString() : probe.errorString();
    probe.close();
    probe.remove();
    return error;
}

} // namespace

InstanceLock LockSingleInstance(const QString &dataDir)
{
    // A failure here needs no check: the lock then fails as well, and writeFailure() reports the
    // absent folder.
    QDir().mkpath(dataDir);
    const QString path = QDir(dataDir).filePath(QStringLiteral("lanetimer.lock"));
    InstanceLock result;
    result.file = std::make_unique<QLockFile>(path);
    // A copy that crashed leaves its lock behind; a lock whose process is gone is taken over.
    result.file->setStaleLockTime(0);
    if (result.file->tryLock(0)) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        result.state = InstanceLock::State::Locked;
        return result;
    }
    // LockFailedError means that the lock file exists and its holder is taken to be alive; other
    // errors come from the file system.
    if (result.file->error() == QLockFile::LockFailedError) {
        result.state = InstanceLock::State::HeldByAnother;
    } else {
        // Not another copy: the folder or the disk refused the file.
        result.state = InstanceLock::State::Failed;
        // QLockFile gives only an error code, so a probe file is used to obtain the system's own
        // words. If the probe succeeds, the reason goes without brackets.
        const QString why = writeFailure(dataDir);
        result.reason = QCoreApplication::translate("Startup", "%1 kann nicht angelegt werden%2")
                            .arg(QDir::toNativeSeparators(path),
                                why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    }
    // The file is set only in the Locked state. Whoever gets the result must keep it, since
    // destroying the QLockFile releases the lock.
    result.file.reset();
    return result;
}

QString LockFailedMessage(const QString &reason)
{
    return QCoreApplication::translate("Startup",
        "Keine Sperre gegen ein zweites lanetimer: %1. Die Zeiten werden "
        "gemessen; ein zweites Programm würde dieselbe Sicherungsdatei "
        "schreiben.")
        .arg(reason);
}

QString SecondInstanceMessage()
{
    return QCoreApplication::translate("Startup",
        "lanetimer läuft bereits. Ein zweites Programm würde die "
        "Sicherungsdatei des ersten überschreiben und wird darum beendet.");
}

BackupClaim ClaimBackup(const QString &backupFile, const QString &userDataDir)
{
    BackupClaim claim;
    claim.backupFile = backupFile;
    const QFileInfo backup(backupFile);
    // Compared as folders, not as strings, so that different spellings of one path count as equal.
    if (QDir(backup.absolutePath()) == QDir(userDataDir)) {
        // The user's own: the lock in the data folder covers it.
        return claim;
    }
    claim.lock = std::make_unique<QLockFile>(backupFile + QStringLiteral(".lock"));
    claim.lock->setStaleLockTime(0);
    if (claim.lock->tryLock(0)) {
        return claim;
    }
    // The error must be read before reset() destroys the lock.
    const bool held = claim.lock->error() == QLockFile::LockFailedError;
    claim.lock.reset();
    if (!held) {
        // No claim can be made there; the backup's own save tells whether it can be written.
        return claim;
    }
    // Same file name, but in the folder that LockSingleInstance() guards, so no second claim is
    // needed there.
    claim.backupFile = QDir(userDataDir).filePath(backup.fileName());
    claim.message = QCoreApplication::translate("Startup",
        "Die Sicherungsdatei %1 schreibt gerade ein anderes lanetimer "
        "(anderer Benutzer oder Rechner). Dieses Programm sichert "
        "darum nach %2.")
                        .arg(QDir::toNativeSeparators(backupFile),
                            QDir::toNativeSeparators(claim.backupFile));
    return claim;
}

namespace {

// Global because a signal handler gets nothing but the signal's number. The handler writes to end
// 0, the notifier watches end 1; -1 stands for not open.
int g_signalPipe[2] = { -1, -1 };

void forwardSignal(int signalNumber)
{
    const char byte = char(signalNumber);
    // Only async-signal-safe calls here; a full pipe drops a repeated signal, which is harmless.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // Both ends are non-blocking: the handler must not hang on a full buffer, and the loop in
    // readSignal() must end once the buffer is empty. On failure the signals keep the action they
    // had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
        qWarning("No socket pair for the termination signals: they end the program at once.");
        return;
    }
    // The reading end is watched before the handlers are installed, so a signal arriving right
    // after that is not missed.
    m_notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : { SIGTERM, SIGHUP, SIGINT }) {
        ::sigaction(s, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    // The default actions come back before the descriptors are closed; otherwise a late signal
    // would write to a closed or reused descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : { SIGTERM, SIGHUP, SIGINT }) {
        ::sigaction(s, &action, nullptr);
    }
    for (int &fd : g_signalPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void TerminationSignals::readSignal()
{
    char byte = 0;
    // One activation can stand for several signals, so the loop reads until nothing is left. Each
    // byte is one signal number.
    while (::read(g_signalPipe[1], &byte, 1) == 1) {
        emit terminationRequested(int(static_cast<unsigned char>(byte)));
    }
}
