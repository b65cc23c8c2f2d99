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
    InstallQtTranslations(&app);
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

    const auto lock
        = LockSingleInstance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!lock) {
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

    MainWindow mainWindow(&ticks, programStartTick, AppPaths::forRunningProgram(), settings.get());
    if (options.isSet(describe)) {
        SimulatedTraffic::print('R', mainWindow);
        return 0;
    }
    if (options.isSet(drive)) {
        new SimulatedTraffic(
            &mainWindow, options.value(drive).toUInt(), options.value(interval).toInt());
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
