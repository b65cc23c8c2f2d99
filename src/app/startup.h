#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

#include <memory>

class QCoreApplication;
class QLockFile;
class QSocketNotifier;

// Qt's own German texts, so that the standard dialogs (file, print, message-box buttons) speak
// the language of the program. False when the translation is not installed.
bool InstallQtTranslations(QCoreApplication *app);

// The locale dates and times are shown in: the system's, except where none is configured (the
// C or POSIX locale of a minimal system), where a German one matches the program's texts.
QLocale ProgramLocale(const QLocale &system);

// One program per user and data folder: two copies on one backup would overwrite each other's
// cars. Nothing when another copy holds the lock.
std::unique_ptr<QLockFile> LockSingleInstance(const QString &dataDir);
QString SecondInstanceMessage();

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
