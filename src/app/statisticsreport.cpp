// Statistik's daily report: written on a thread of its own from the day's records, then linked
// under the figures.

#include "statisticswindow.h"

#include "export/dailyreport.h"
#include "export/reportscheduler.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QThread>

using namespace Statistics;

// What a daily report asks of its thread: the day's records read, the page and the PDF written.
struct StatisticsWindow::ReportJob
{
    CarQuery query;
    OutputFolder folder;
    DailyReportInputs inputs;
    DailyReportFiles files;
};

void StatisticsWindow::updateReportButton()
{
    // A daily report is of one day, and of this site; one at a time.
    m_reportButton->setEnabled(!m_report && from() == to() && !showsAllSites());
}

void StatisticsWindow::writeDailyReport()
{
    if (m_report) {
        return;
    }
    const QDate day = from();
    auto job = std::make_shared<ReportJob>();
    job->query = m_source->query(day, day);
    job->folder = m_outputFolder.isEmpty() ? OutputFolder() : OutputFolder(m_outputFolder);
    DailyReportInputs &in = job->inputs;
    in.day = day;
    in.targetMs = m_target ? m_target() : 0;
    in.dayparts = m_dayparts;
    in.shifts = m_shifts;
    in.conspicuousShare = conspicuousShare();
    in.applicationTitle = m_applicationTitle;
    in.now = QDateTime::currentDateTime();
    QThread *thread = QThread::create([job] {
        const std::vector<CarRecord> cars = job->query();
        job->query = nullptr;
        job->files = WriteDailyReport(job->folder, cars, job->inputs);
    });
    m_report = job;
    m_running.append(thread);
    connect(thread, &QThread::finished, this, [this, thread, job] {
        m_running.removeOne(thread);
        thread->wait();
        delete thread;
        reportWritten(job->files);
    });
    m_lastReportFiles.clear();
    m_reportNote->hide();
    updateReportButton();
    thread->start();
}

void StatisticsWindow::reportWritten(const ReportFiles &files)
{
    m_report.reset();
    updateReportButton();
    if (!files.error.isEmpty()) {
        m_lastReportFiles.clear();
        m_reportNote->setText(files.error.toHtmlEscaped());
        m_reportNote->show();
        return;
    }
    m_lastReportFiles = { files.webPage, files.pdf };
    const auto link = [](const QString &path) {
        return QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                QDir::toNativeSeparators(path).toHtmlEscaped());
    };
    m_reportNote->setText(
        tr("Tagesbericht gespeichert: %1 und %2").arg(link(files.webPage), link(files.pdf)));
    m_reportNote->show();
}
