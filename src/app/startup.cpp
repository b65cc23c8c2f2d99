#include "startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

bool InstallQtTranslations(QCoreApplication *app)
{
    auto *translator = new QTranslator(app);
    if (!translator->load(
            QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QLocale ProgramLocale(const QLocale &system)
{
    if (system.language() == QLocale::C) {
        return QLocale(QLocale::German, QLocale::Germany);
    }
    return system;
}

std::unique_ptr<QLockFile> LockSingleInstance(const QString &dataDir)
{
    QDir().mkpath(dataDir);
    auto lock
        = std::make_unique<QLockFile>(QDir(dataDir).filePath(QStringLiteral("lanetimer.lock")));
    // A copy that crashed leaves its lock behind; a lock whose process is gone is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        return nullptr;
    }
    return lock;
}

QString SecondInstanceMessage()
{
    return QStringLiteral("lanetimer läuft bereits. Ein zweites Programm würde die "
                          "Sicherungsdatei des ersten überschreiben und wird darum beendet.");
}

namespace {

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
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
        qWarning("No socket pair for the termination signals: they end the program at once.");
        return;
    }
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
    while (::read(g_signalPipe[1], &byte, 1) == 1) {
        emit terminationRequested(int(static_cast<unsigned char>(byte)));
    }
}
