#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A PostgreSQL 15 server of its own for one test program or benchmark: a fresh cluster made by
// initdb in a temporary folder, owned and run by an unprivileged user (postgres refuses root),
// reachable only through a Unix socket in that folder. A watchdog process removes the server and
// its folder when this process ends in any way, a crash or SIGKILL included.
class PostgresServer
{
public:
    // Below `parent` when given (the benchmark keeps its large cluster in /tmp), else in the
    // system's temporary folder.
    explicit PostgresServer(const QString &parent = QString());
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // initdb, then start. Extra lines go into postgresql.conf.
    bool start(const QStringList &extraConfig = {});
    // The same, listening also on 127.0.0.1 at a free port with TLS on: its certificate (for
    // "localhost" only) is signed by caFile(); otherCaFile() is a CA that signed nothing of it.
    bool startWithTls();
    // Fast stop waits for sessions to be ended cleanly; immediate stop is a crash.
    bool stop(bool immediate = false);
    // Starts a stopped server again on the same cluster.
    bool restart();
    bool isRunning() const;

    QString errorText() const { return m_error; }
    // What the connection settings need: the socket folder serves as the host.
    QString socketDir() const;
    int port() const { return m_port; }
    QString caFile() const;
    QString otherCaFile() const;
    static QString superuser() { return QStringLiteral("lanetimer_admin"); }
    static QString superuserPassword() { return QStringLiteral("adm1n-pw"); }
    QString dataDir() const;
    // The server's log, for a failing test's output.
    QString log() const;

private:
    bool run(const QStringList &command);
    QStringList asOwner(const QStringList &command) const;
    bool chownToOwner(const QString &path) const;
    bool makeCertificates();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_watchdog;
    bool m_initialised = false;
    bool m_running = false;
    int m_port = 5432;
    QString m_error;
};
