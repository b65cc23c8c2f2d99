#pragma once

#include "stats/dayparts.h"
#include "stats/figurestable.h"
#include "stats/shifts.h"
#include "stats/statistics.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class CarSource;
struct ReportFiles;
class QChartView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QThread;
class QTimer;

// The window "Statistik": the figures of today, a chosen day or a range of days as a table and
// as charts. It only wires: the cars are gathered (CarSource::timesQuery) and their figures worked
// out (Statistics::Summarize) on a thread of their own, so that a year of cars does not freeze
// the window; the window's thread only takes the source's snapshot. A daily report is read and
// written on a thread of its own in the same way.
class StatisticsWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Period { Today, Day, Range };
    using TargetMs = std::function<qint64()>;
    using Today = std::function<QDate()>;

    // The dayparts and shifts are read from and written to settingsFile; without one the defaults
    // are used and nothing is stored.
    StatisticsWindow(const CarSource *source, TargetMs target, const QString &settingsFile,
        QWidget *parent = nullptr, Today today = {});
    ~StatisticsWindow() override;

    void setPeriod(Period period, const QDate &from = {}, const QDate &to = {});
    QDate from() const;
    QDate to() const;
    const Dayparts &dayparts() const { return m_dayparts; }
    void setDayparts(const Dayparts &dayparts);
    const Shifts &shifts() const { return m_shifts; }
    void setShifts(const Shifts &shifts);
    // "Berichte automatisch speichern", stored in the settings file.
    QCheckBox *automaticReportsBox() const { return m_automaticReports; }
    FiguresTable *figures() const { return m_figures; }
    // The figures' column titles in the user's language, in FiguresTable's column order.
    static QStringList FigureTitles();
    // A row's title in the user's language (the whole, an hour, a day); null for a daypart's or a
    // shift's, which keep the names the site gave them.
    static QString RowTitle(FiguresTable::RowKind kind, const QVariant &value);
    // A measure's name in the user's language (the reports keep MeasureName's).
    static QString MeasureText(Statistics::Measure measure);
    const Statistics::Summary &summary() const { return m_summary; }
    // Where the daily reports go; the user's output folder unless set.
    void setOutputFolder(const QString &folder) { m_outputFolder = folder; }
    // The files of the last daily report; empty before the first and while one is written.
    QStringList lastReportFiles() const { return m_lastReportFiles; }
    // Named in the reports as their maker.
    void setApplicationTitle(const QString &title) { m_applicationTitle = title; }
    // True while the figures asked for last are being worked out.
    bool busy() const { return m_pending != nullptr; }
    // Another source of this site's cars; the figures are worked out anew.
    void setSource(const CarSource *source);
    // How many times figures were put on show, for those who watch the window.
    int summariesShown() const { return m_summariesShown; }
    // Offers "Alle Filialen" beside this site's cars while a source is set; null takes it away.
    void setAllSitesSource(const CarSource *source);
    // True while the figures are of every site.
    bool showsAllSites() const;

public slots:
    // Works the figures out anew from the source.
    void refresh();
    void editDayparts();
    void editShifts();
    // Writes the daily report of the chosen day, as a web page and a PDF, into the output folder,
    // on a thread of its own; the note under the controls tells when it is done.
    void writeDailyReport();

signals:
    // The figures on show have been replaced.
    void summaryShown();
    // The user set other dayparts (or their targets), which are stored now.
    void daypartsChanged(const Dayparts &dayparts);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Job;
    struct ReportJob;
    void applyPeriodControls();
    // The share of left-out cars that makes a day "auffällig", as the site set it.
    double conspicuousShare() const;
    void showSummary(const Statistics::Summary &summary);
    void jobFinished(QThread *thread, const std::shared_ptr<Job> &job);
    void showBusy(bool busy);
    void updateReportButton();
    void reportWritten(const ReportFiles &files);

    const CarSource *m_source;
    const CarSource *m_allSites = nullptr;
    QComboBox *m_sourceBox = nullptr;
    TargetMs m_target;
    QString m_settingsFile;
    Today m_today;
    Dayparts m_dayparts;
    Shifts m_shifts;
    QCheckBox *m_automaticReports = nullptr;
    Statistics::Summary m_summary;
    FiguresTable *m_figures;

    QComboBox *m_period = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QComboBox *m_measure = nullptr;
    QLabel *m_headline = nullptr;
    QProgressBar *m_progress = nullptr;
    QTimer *m_progressDelay = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableView *m_table = nullptr;
    QChartView *m_hourChart = nullptr;
    QChartView *m_histogram = nullptr;
    QChartView *m_dayChart = nullptr;
    QLabel *m_reportNote = nullptr;
    QPushButton *m_reportButton = nullptr;
    QString m_outputFolder;
    QString m_applicationTitle;
    QStringList m_lastReportFiles;
    // The job whose figures are awaited; older ones still running are cancelled and their
    // figures dropped when they come.
    std::shared_ptr<Job> m_pending;
    // The daily report being written.
    std::shared_ptr<ReportJob> m_report;
    QList<QThread *> m_running;
    int m_summariesShown = 0;
};
