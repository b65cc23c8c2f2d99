// The reports that write themselves, beside the design's own controls.

#include "mainwindow.h"

#include "export/reportscheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <memory>

void MainWindow::buildAutomaticReports()
{
    // Without a settings file there is nowhere to remember what was written.
    if (!m_settingsStore) {
        return;
    }
    m_reportScheduler = std::make_unique<ReportScheduler>(
        m_settingsStore->fileName(), [] { return QDateTime::currentDateTime(); });
    // A minute late at most; what fell due while the program was not running, at once.
    m_reportClock = new QTimer(this);
    m_reportClock->setObjectName(QStringLiteral("ReportClock"));
    m_reportClock->setInterval(60000);
    connect(m_reportClock, &QTimer::timeout, this, &MainWindow::writeDueReports);
    m_reportClock->start();
    QTimer::singleShot(0, this, &MainWindow::writeDueReports);
}

void MainWindow::writeDueReports()
{
    if (m_reportThread || !m_reportScheduler) {
        return;
    }
    const FigureSettings figures = m_station->figureSettings();
    auto tasks = std::make_shared<std::vector<ReportTask>>(
        m_reportScheduler->prepare(figures.dayStartMinute, *m_station->carSource()));
    if (tasks->empty()) {
        return;
    }
    ReportSetup setup;
    setup.folder = m_commands.outputFolder();
    setup.targetMs = qint64(m_lane->limitTime());
    {
        QSettings stored(m_settingsStore->fileName(), QSettings::IniFormat);
        setup.dayparts = Dayparts::Read(stored);
        setup.shifts = Shifts::Read(stored);
    }
    setup.dayStartMinute = figures.dayStartMinute;
    setup.conspicuousShare = figures.conspicuousShare;
    setup.applicationTitle = m_paths.applicationTitle;
    setup.now = QDateTime::currentDateTime();
    m_reportThread = QThread::create([tasks, setup] { ReportScheduler::Write(*tasks, setup); });
    connect(m_reportThread, &QThread::finished, this, [this, tasks, folder = setup.folder.path()] {
        m_reportThread->wait();
        delete m_reportThread;
        m_reportThread = nullptr;
        const ReportScheduler::Outcome outcome = m_reportScheduler->finish(*tasks);
        if (!outcome.problem.isEmpty()) {
            // Once, not at every minute while the folder stays as it is; tried again meanwhile.
            if (outcome.problemIsNew) {
                showStatus(tr("Automatischer Bericht: %1").arg(outcome.problem));
            }
            return;
        }
        QStringList pages;
        for (const QString &file : outcome.written) {
            if (file.endsWith(QLatin1String(".html"))) {
                pages << QFileInfo(file).completeBaseName();
            }
        }
        if (!pages.isEmpty()) {
            statusBar()->showMessage(tr("Automatisch gespeichert in %1: %2")
                                         .arg(QDir::toNativeSeparators(folder),
                                             pages.join(QStringLiteral(", "))),
                30000);
        }
    });
    m_reportThread->start();
}
