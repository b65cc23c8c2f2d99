/*
 * Sets up and runs a throwaway PostgreSQL cluster by calling the command-line tools initdb, pg_ctl
 * and openssl. The constructor makes the folder and starts the watchdog before there is any server
 * to lose; start() then builds the cluster, writes its configuration and launches it through
 * restart(), and startWithTls() first picks a port and makes certificates. Server commands go
 * through run(), which switches to the unprivileged account when needed. Failures come back as
 * false with the reason in m_error, and m_initialised and m_running record how far things have
 * come.
 */
#include "postgresserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The programs are called by full path, since this folder is usually not on the PATH.
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
// The unprivileged account the server runs as when the tests run as root (CI does).
const char kUnprivilegedUser[] = "nobody";

// The path handed to QTemporaryDir, which replaces the six X with random characters, so that
// several servers can have folders side by side.
QString templateIn(const QString &parent)
{
    const QString base = parent.isEmpty() ? QDir::tempPath() : parent;
    return QDir(base).filePath(QStringLiteral("lanetimer-pg-XXXXXX"));
}

// The watchdog waits for its standard input to close, which happens when this process ends in
// any way; then it ends the server (SIGQUIT: immediate shutdown) and removes the folder.
const char kWatchdogScript[] = R"(
cat >/dev/null
pidfile="$1/data/postmaster.pid"
if [ -f "$pidfile" ]; then
    pid=$(head -n 1 "$pidfile")
    kill -QUIT "$pid" 2>/dev/null
    for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
fi
rm -rf "$1"
)";

// A TCP port on 127.0.0.1 that nothing listens on now (other test programs run beside us).
int freePort()
{
    // Returns 0 when no port could be had, which startWithTls() takes as a failure.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    // Zeroed, so the port asked for is 0: bind() then lets the system choose a free one, and
    // getsockname() tells which it was.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        // The address holds the port in network byte order.
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

} // namespace

PostgresServer::PostgresServer(const QString &parent)
    : m_dir(templateIn(parent))
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return;
    }
    // The pipe to its standard input is held open by this object, and its closing is the signal
    // the script waits for. With sh -c the word after the script becomes $0, so the folder arrives
    // as $1.
    m_watchdog = std::make_unique<QProcess>();
    // A session of its own, so that a signal to this process group does not take it along.
    m_watchdog->start(QStringLiteral("setsid"),
        { QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(kWatchdogScript),
            QStringLiteral("watchdog"), m_dir.path() });
    m_watchdog->waitForStarted();
}

// Ends the server in order first, then closes the watchdog's input so that it clears up what is
// left. The script gives a server that is still there about 10 seconds (100 rounds of 0.1) before
// it kills it, which fits into the 30 seconds waited here.
PostgresServer::~PostgresServer()
{
    if (m_running) {
        stop(false);
    }
    if (m_watchdog) {
        m_watchdog->closeWriteChannel();
        m_watchdog->waitForFinished(30000);
    }
}

QString PostgresServer::socketDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("socket"));
}

QString PostgresServer::dataDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("data"));
}

QString PostgresServer::caFile() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("tls/ca.crt"));
}

QString PostgresServer::otherCaFile() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("tls/other-ca.crt"));
}

// Makes two self-signed CAs and a server certificate signed by the first; the second lets a test
// try a CA that does not match. The steps build on each other: signing needs the CA's key and
// certificate, the server's request and the extension file. The first failing command ends the
// chain, with its output in m_error.
bool PostgresServer::makeCertificates()
{
    const QString tls = QDir(m_dir.path()).filePath(QStringLiteral("tls"));
    if (!QDir().mkpath(tls)) {
        m_error = QStringLiteral("cannot make ") + tls;
        return false;
    }
    const auto in = [&tls](const char *name) { return QDir(tls).filePath(QLatin1String(name)); };
    {
        // The inner block closes the file, and so writes it out, before openssl reads it.
        QFile extensions(in("server.ext"));
        if (!extensions.open(QIODevice::WriteOnly)) {
            m_error = extensions.errorString();
            return false;
        }
        // Clients that check the host name compare it with this entry; the certificate names
        // localhost and not 127.0.0.1.
        extensions.write("subjectAltName=DNS:localhost\n");
    }
    const QString openssl = QStringLiteral("openssl");
    // Options shared by all three key-making commands; -nodes leaves the keys without a
    // passphrase, so nothing has to be typed in.
    const QStringList ecKey { QStringLiteral("-newkey"), QStringLiteral("ec"),
        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
        QStringLiteral("-nodes") };
    const auto selfSigned = [&](const char *key, const char *cert, const char *name) {
        return QStringList { openssl, QStringLiteral("req"), QStringLiteral("-x509") } + ecKey
            + QStringList { QStringLiteral("-keyout"), in(key), QStringLiteral("-out"), in(cert),
                  QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                  QStringLiteral("/CN=") + QLatin1String(name) };
    };
    // Made by this process's user; the server's user only reads its own key and certificate.
    const auto make = [this](const QStringList &command) {
        QProcess process;
        // Merged, because openssl writes its complaints to standard error and they belong in
        // m_error.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            m_error = command.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
                + QString::fromLocal8Bit(process.readAll());
            return false;
        }
        return true;
    };
    if (!make(selfSigned("ca.key", "ca.crt", "lanetimer test CA"))
        || !make(selfSigned("other-ca.key", "other-ca.crt", "lanetimer other CA"))
        || !make(QStringList { openssl, QStringLiteral("req") } + ecKey
            + QStringList { QStringLiteral("-keyout"), in("server.key"), QStringLiteral("-out"),
                in("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost") })
        || !make({ openssl, QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
            in("server.csr"), QStringLiteral("-CA"), in("ca.crt"), QStringLiteral("-CAkey"),
            in("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
            in("server.crt"), QStringLiteral("-days"), QStringLiteral("3650"),
            QStringLiteral("-extfile"), in("server.ext") })) {
        return false;
    }
    // The server refuses a key that others may read.
    QFile::setPermissions(in("server.key"), QFile::ReadOwner | QFile::WriteOwner);
    // Certificates are public: the server's user and the test's client both have to read them.
    for (const char *name : { "ca.crt", "other-ca.crt", "server.crt" }) {
        QFile::setPermissions(in(name),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // The CA files stay with this process's user, as the server is configured with its own key and
    // certificate only.
    return chownToOwner(tls) && chownToOwner(in("server.key")) && chownToOwner(in("server.crt"));
}

// The port has to be set before start(), which writes it into the configuration.
bool PostgresServer::startWithTls()
{
    m_port = freePort();
    if (m_port == 0 || !m_dir.isValid() || !makeCertificates()) {
        // An earlier step has left its own reason if it failed; an empty text here means that
        // freePort() returned 0.
        if (m_error.isEmpty()) {
            m_error = QStringLiteral("no free port");
        }
        return false;
    }
    const QString tls = QDir(m_dir.path()).filePath(QStringLiteral("tls"));
    // These lines go to the end of postgresql.conf, where the last entry for a setting wins, so
    // this listen_addresses replaces the empty one that start() writes.
    return start({ QStringLiteral("listen_addresses = '127.0.0.1'"), QStringLiteral("ssl = on"),
        QStringLiteral("ssl_cert_file = '%1/server.crt'").arg(tls),
        QStringLiteral("ssl_key_file = '%1/server.key'").arg(tls) });
}

QString PostgresServer::log() const
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("server.log")));
    // Gives an empty text when there is no log yet, such as before the first start.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Puts runuser in front only when this process is root; any other user already is the server's
// owner. The "--" keeps runuser from reading the command's own options as its own.
QStringList PostgresServer::asOwner(const QStringList &command) const
{
    if (::geteuid() != 0) {
        return command;
    }
    return QStringList { QStringLiteral("runuser"), QStringLiteral("-u"),
        QString::fromLatin1(kUnprivilegedUser), QStringLiteral("--") }
    + command;
}

// Only root may give files away, and only then does the server run as another user; otherwise
// there is nothing to do and the answer is true.
bool PostgresServer::chownToOwner(const QString &path) const
{
    if (::geteuid() != 0) {
        return true;
    }
    const passwd *user = ::getpwnam(kUnprivilegedUser);
    return user && ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
}

// Runs one command to its end as the server's user. The limit of 120 seconds is longer than the 60
// that pg_ctl is given, so pg_ctl can report its own timeout first.
bool PostgresServer::run(const QStringList &command)
{
    const QStringList full = asOwner(command);
    QProcess process;
    // The server's user may not be allowed into the current folder.
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(full.first(), full.mid(1));
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // The output explains a command that ran and failed; errorString() explains one that could
        // not be started or took too long.
        m_error = full.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
            + QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

bool PostgresServer::start(const QStringList &extraConfig)
{
    if (!m_dir.isValid()) {
        return false;
    }
    const QString base = m_dir.path();
    const QString passwordFile = QDir(base).filePath(QStringLiteral("password"));
    {
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly)) {
            m_error = file.errorString();
            return false;
        }
        // initdb takes the password from the first line of this file, which keeps it off the
        // command line. The block closes the file before initdb reads it.
        file.write(superuserPassword().toUtf8() + '\n');
    }
    // The folder was made by this process's user; the server's user has to own it before initdb
    // can create the data folder inside.
    if (!QDir(base).mkpath(QStringLiteral("socket")) || !chownToOwner(base)
        || !chownToOwner(socketDir()) || !chownToOwner(passwordFile)) {
        m_error = QStringLiteral("cannot hand the folder to the server's user");
        return false;
    }
    // Every connection proves its password, so that a refused password can be tested.
    const bool made = run({ kBin + QStringLiteral("initdb"), QStringLiteral("-D"), dataDir(),
        QStringLiteral("-U"), superuser(), QStringLiteral("--pwfile=") + passwordFile,
        QStringLiteral("--auth-local=scram-sha-256"), QStringLiteral("--auth-host=scram-sha-256"),
        QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
        QStringLiteral("--no-sync") });
    // Removed whether initdb succeeded or not, as nothing reads it afterwards.
    QFile::remove(passwordFile);
    if (!made) {
        return false;
    }
    // Appended after what initdb wrote, so that these lines win over its settings.
    QFile config(QDir(dataDir()).filePath(QStringLiteral("postgresql.conf")));
    if (!config.open(QIODevice::Append)) {
        m_error = config.errorString();
        return false;
    }
    QStringList lines {
        QStringLiteral("listen_addresses = ''"),
        QStringLiteral("unix_socket_directories = '%1'").arg(socketDir()),
        QStringLiteral("port = %1").arg(port()),
        // A test's server holds nothing worth a flush to disk.
        QStringLiteral("fsync = off"),
        QStringLiteral("synchronous_commit = off"),
        QStringLiteral("full_page_writes = off"),
        QStringLiteral("max_connections = 40"),
        QStringLiteral("lc_messages = 'C.UTF-8'"),
    };
    lines += extraConfig;
    config.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    config.close();
    // Set only once the cluster and its configuration are complete, as restart() relies on both.
    m_initialised = true;
    return restart();
}

// Serves the first start as well as later ones. With -w pg_ctl returns only when the server is
// ready or the 60 seconds are over, so after true a test can connect straight away.
bool PostgresServer::restart()
{
    if (!m_initialised) {
        return false;
    }
    m_running = run(
        { kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
            QDir(m_dir.path()).filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
            QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start") });
    return m_running;
}

bool PostgresServer::stop(bool immediate)
{
    const bool stopped = run({ kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), dataDir(),
        QStringLiteral("-m"), immediate ? QStringLiteral("immediate") : QStringLiteral("fast"),
        QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("stop") });
    // After a failed stop the server still counts as running, so the destructor tries again.
    if (stopped) {
        m_running = false;
    }
    return stopped;
}

// Tells the outcome of the last start or stop; it does not ask the server, so one that ended by
// itself still counts as running.
bool PostgresServer::isRunning() const
{
    return m_running;
}
