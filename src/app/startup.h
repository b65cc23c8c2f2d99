#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QTranslator>

#include <memory>

class QLockFile;
class QSocketNotifier;

// The language the program speaks on a system of this locale: the program's texts are German,
// and a language with a translation of its own ("en") is spoken where the system asks for it.
// German, a system without a language (C, POSIX) and every language without a translation
// get German.
QString ProgramLanguage(const QLocale &system);

// The locale whose day and month names the windows write beside their texts: German, or the
// language the program's translation speaks. The dates' order stays the program's own.
QLocale TextLocale();

// The program's texts in the system's language together with Qt's own texts of the same language,
// so that the standard dialogs (file, print, message-box buttons) speak it too. Installed while
// this lives.
class Translations
{
public:
    explicit Translations(const QLocale &system);
    ~Translations();
    Translations(const Translations &) = delete;
    Translations &operator=(const Translations &) = delete;

    QString language() const { return m_language; }
    // Whether Qt's own texts speak the language: false when Qt's translation of it is not
    // installed.
    bool hasQtTexts() const { return m_qtTexts; }

private:
    QString m_language;
    bool m_qtTexts = false;
    QTranslator m_program;
    QTranslator m_qt;
};

// The locale dates and times are shown in: the system's, except where none is configured (the
// C or POSIX locale of a minimal system), where a German one matches the program's texts.
QLocale ProgramLocale(const QLocale &system);

// One program per user and data folder: two copies on one backup would overwrite each other's
// cars. The lock file is the user's alone (0600).
struct InstanceLock
{
    enum class State {
        Locked,
        // Another copy holds it: this one must not run.
        HeldByAnother,
        // The lock file cannot be written (a read-only folder, a full disk): no other copy is
        // known, so the program runs, and says why it has no lock.
        Failed,
    };
    State state = State::Failed;
    std::unique_ptr<QLockFile> file;
    // Why it failed, in the system's words.
    QString reason;
};
InstanceLock LockSingleInstance(const QString &dataDir);
QString SecondInstanceMessage();
// The status bar text for a lock that could not be taken.
QString LockFailedMessage(const QString &reason);

// The backup beside the program is shared by everyone who runs the program from that folder
// (other users, other computers on a shared folder), which the lock in the user's data folder
// does not cover. A copy claims it with a lock beside it, readable by all (so that the others
// can tell a live claim from a stale one). While another copy holds the claim, this one keeps
// its backup in the user's data folder instead, and says so, rather than overwrite the other's
// cars.
struct BackupClaim
{
    std::unique_ptr<QLockFile> lock;
    // The backup this copy reads and writes.
    QString backupFile;
    // For the status bar when the backup moved; empty otherwise.
    QString message;
};
BackupClaim ClaimBackup(const QString &backupFile, const QString &userDataDir);

// Turns SIGTERM, SIGHUP and SIGINT into a Qt signal on the main thread, so that the program can
// end as if its window was closed. Only one may exist.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
