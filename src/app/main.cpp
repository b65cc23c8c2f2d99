#include "mainwindow.h"
#include "startup.h"
#include "widgetstyle.h"

#include <QApplication>
#include <QLockFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    // The running display counts from the moment the program was loaded.
    static const MonotonicTickSource ticks;
    const Tick programStartTick = ticks.now();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Chronavik"));
    InstallQtTranslations(&app);
    WidgetStyle::substituteDesignFonts();
    QLocale::setDefault(ProgramLocale(QLocale::system()));
    // Caught before the lock exists, so that a signal sent once the lock is seen is never lost.
    TerminationSignals termination;

    const auto lock
        = LockSingleInstance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!lock) {
        QMessageBox::warning(nullptr, QStringLiteral("lanetimer"), SecondInstanceMessage());
        return 1;
    }

    const auto settings = SettingsStore::ForUser();
    MainWindow window(&ticks, programStartTick, AppPaths::ForRunningProgram(), settings.get());
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window,
        &MainWindow::endWithoutPassword);
    // The session ends: write what a close writes, without a password nobody can type now.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
        [&window](QSessionManager &) { window.endWithoutPassword(); });
    QObject::connect(
        &app, &QCoreApplication::aboutToQuit, &window, &MainWindow::endWithoutPassword);
    window.show();
    return app.exec();
}
