#include "centralcommand.h"
#include "mainwindow.h"
#include "simulatedtraffic.h"
#include "startup.h"
#include "widgetstyle.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLockFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QStandardPaths>
#include <QStatusBar>

int main(int argc, char *argv[])
{
    if (CentralCommand::isRequested(argc, argv)) {
        return CentralCommand::run(argc, argv);
    }
    // The running display counts from the moment the program was loaded.
    static const MonotonicTickSource ticks;
    const Tick programStartTick = ticks.now();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Chronavik"));
    const Translations translations(QLocale::system());
    WidgetStyle::substituteDesignFonts();
    QLocale::setDefault(ProgramLocale(QLocale::system()));
    // Caught before the lock exists, so that a signal sent once the lock is seen is never lost.
    // Until the window exists there is nothing to write: the program just ends (also from the
    // second copy's message box).
    TerminationSignals termination;
    MainWindow *window = nullptr;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&window] {
        if (window) {
            window->endWithoutPassword();
        } else {
            QCoreApplication::exit(1);
        }
    });

    const InstanceLock lock
        = LockSingleInstance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (lock.state == InstanceLock::State::HeldByAnother) {
        QMessageBox::warning(nullptr, QStringLiteral("lanetimer"), SecondInstanceMessage());
        return 1;
    }

    const auto settings = SettingsStore::forUser();
    // Two options for the crash test: drive simulated cars and describe the protocol after
    // each stored change, or describe the protocol found at start and end.
    QCommandLineParser options;
    const QCommandLineOption drive(QStringLiteral("drive-simulated-cars"),
        QStringLiteral("Drives simulated cars with this random seed."), QStringLiteral("seed"));
    const QCommandLineOption describe(
        QStringLiteral("describe-protocol"), QStringLiteral("Describes the restored protocol."));
    const QCommandLineOption interval(QStringLiteral("drive-interval"),
        QStringLiteral("Milliseconds between two simulated events."), QStringLiteral("ms"));
    options.addOptions({ drive, describe, interval });
    options.parse(QCoreApplication::arguments());

    AppPaths paths = AppPaths::forRunningProgram();
    const BackupClaim backupClaim = ClaimBackup(
        paths.backupFile, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    paths.backupFile = backupClaim.backupFile;
    MainWindow mainWindow(&ticks, programStartTick, paths, settings.get());
    mainWindow.setDesktopOpener(QStandardPaths::findExecutable(QStringLiteral("xdg-open")));
    if (options.isSet(describe) || options.isSet(drive)) {
        // Both describe the protocol as restored: never one half read.
        mainWindow.waitForProtocol();
    }
    if (options.isSet(describe)) {
        SimulatedTraffic::print('R', mainWindow);
        return 0;
    }
    if (options.isSet(drive)) {
        new SimulatedTraffic(
            &mainWindow, options.value(drive).toUInt(), options.value(interval).toInt());
    }
    if (lock.state == InstanceLock::State::Failed) {
        // The lane is timed all the same: the history and the backup say on their own when
        // they cannot be written.
        mainWindow.statusBar()->showMessage(LockFailedMessage(lock.reason));
    } else if (!backupClaim.message.isEmpty()) {
        mainWindow.statusBar()->showMessage(backupClaim.message);
    }
    window = &mainWindow;
    // The session ends: write what a close writes, without a password nobody can type now.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainWindow,
        [&mainWindow](QSessionManager &) { mainWindow.endWithoutPassword(); });
    QObject::connect(
        &app, &QCoreApplication::aboutToQuit, &mainWindow, &MainWindow::endWithoutPassword);
    mainWindow.show();
    const int result = app.exec();
    window = nullptr;
    return result;
}
