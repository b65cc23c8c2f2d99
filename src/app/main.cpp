#include "mainwindow.h"
#include "simulatedtraffic.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    // The running display counts from the moment the program was loaded.
    static const MonotonicTickSource ticks;
    const Tick programStartTick = ticks.now();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Chronavik"));
    const auto settings = SettingsStore::ForUser();
    // Two options for the crash test: drive simulated cars and describe the protocol after
    // each stored change, or describe the protocol found at start and end.
    QCommandLineParser options;
    const QCommandLineOption drive(QStringLiteral("drive-simulated-cars"),
        QStringLiteral("Drives simulated cars with this random seed."), QStringLiteral("seed"));
    const QCommandLineOption describe(
        QStringLiteral("describe-protocol"), QStringLiteral("Describes the restored protocol."));
    options.addOptions({ drive, describe });
    options.parse(QCoreApplication::arguments());

    MainWindow window(&ticks, programStartTick, AppPaths::ForRunningProgram(), settings.get());
    if (options.isSet(describe)) {
        SimulatedTraffic::print('R', window);
        return 0;
    }
    if (options.isSet(drive)) {
        new SimulatedTraffic(&window, options.value(drive).toUInt());
    }
    window.show();
    return app.exec();
}
