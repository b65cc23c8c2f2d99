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
    const QString settings = m_settingsStore->fileName();
    m_reportScheduler = std::make_unique<ReportScheduler>(settings,
        ReportScheduler::MemoryFileBeside(settings), [] { return QDateTime::currentDateTime(); });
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
    ReportSetup setup;
    {
        QSettings stored(m_settingsStore->fileName(), QSettings::IniFormat);
        setup.dayparts = Dayparts::Read(stored);
        setup.shifts = Shifts::Read(stored);
    }
    auto tasks = std::make_shared<std::vector<ReportTask>>(
        m_reportScheduler->prepare(figures.dayStartMinute, setup.shifts, *m_station->carSource()));
    if (tasks->empty()) {
        return;
    }
    setup.folder = m_commands.outputFolder();
    setup.targetMs = qint64(m_lane->limitTime());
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
            // The names first, where a narrow status bar still shows them.
            QString shown = folder;
            if (shown.startsWith(QDir::homePath() + QLatin1Char('/'))) {
                shown.replace(0, QDir::homePath().size(), QStringLiteral("~"));
            }
            statusBar()->showMessage(
                tr("Automatisch gespeichert: %1 in %2")
                    .arg(pages.join(QStringLiteral(", ")), QDir::toNativeSeparators(shown)),
                30000);
        }
    });
    m_reportThread->start();
}
