#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The running display counts from the moment the program was loaded.
    static const MonotonicTickSource ticks;
    const Tick programStartTick = ticks.now();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Chronavik"));
    const auto settings = SettingsStore::ForUser();
    MainWindow window(&ticks, programStartTick, AppPaths::ForRunningProgram(), settings.get());
    window.show();
    return app.exec();
}
