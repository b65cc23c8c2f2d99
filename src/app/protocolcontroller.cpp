/*
 * Carries out the commands on the protocol: saving, loading, backup, web page, exports and
 * erasing. A command typically checks that no load is running, asks for the password or a choice
 * through CommandDialogs, then works on the lane or its table and reports through the same
 * dialogs. Loads run in m_loader, and the user's load and the backup's share one way of building
 * their work. Both web page commands go through writeWebPage(), and both Word exports and the
 * spreadsheet use the automation server set at the time.
 */
#include "protocolcontroller.h"

#include "commands/protocolcommands.h"
#include "core/lanemodel.h"
#include "core/timebase.h"
#include "export/automation.h"
#include "export/officeexport.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"
#include "stats/carsource.h"
#include "stats/dayparts.h"
#include "stats/statistics.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

// The lane, its table and the dialogs are held by reference and must outlive the controller; the
// lane must already have a table. The paths are a copy. The automation pointer is dereferenced by
// the exports, so it must be set before one runs.
ProtocolController::ProtocolController(
    LaneModel &lane, const AppPaths &paths, AutomationServer *automation, CommandDialogs &dialogs)
    : m_lane(lane)
    , m_table(*lane.table())
    , m_paths(paths)
    , m_automation(automation)
    , m_dialogs(dialogs)
    , m_loader(&lane)
{
}

bool ProtocolController::askPassword()
{
    return m_password.isEmpty() || m_dialogs.promptForPassword();
}

void ProtocolController::saveProtocolAs()
{
    if (m_loader.isLoading()) {
        return;
    }
    const std::optional<CommandDialogs::SaveTarget> target
        = m_dialogs.chooseSaveTarget(DateStamp());
    if (target && !target->path.isEmpty()) {
        saveAs(*target);
    }
}

void ProtocolController::saveAs(const CommandDialogs::SaveTarget &target)
{
    // Dialogs move the current folder as the shell's dialogs do.
    QDir::setCurrent(QFileInfo(target.path).absolutePath());
    // Types 2 and 3 are the document and the web page; any other number is saved as the protocol's
    // text file.
    switch (target.fileType) {
    case 2:
        m_dialogs.setBusy(true);
        ExportToWord(*m_automation, WordExportMode::SaveAndClose, target.path, m_table,
            m_paths.wordTemplate, DateStamp());
        m_dialogs.setBusy(false);
        break;
    case 3: {
        const SaveOutcome outcome = WriteHtmlReport(target.path, m_table, reportInputs());
        // A file that could not be created gets a message naming its path; for other failures the
        // writer's own text is shown.
        if (outcome.result == SaveResult::NotCreated) {
            m_dialogs.showError(ReportNotCreatedMessage(target.path));
        } else if (!outcome.error.isEmpty()) {
            m_dialogs.showError(outcome.error);
        }
        break;
    }
    default: {
        const SaveOutcome outcome = SaveProtocol(m_table, target.path);
        if (!outcome.error.isEmpty()) {
            m_dialogs.showError(outcome.error);
        }
        break;
    }
    }
}

void ProtocolController::loadProtocol()
{
    // The load is checked first, so nobody is asked for a password for a command that would then
    // do nothing.
    if (m_loader.isLoading() || !askPassword()) {
        return;
    }
    const QString path = m_dialogs.chooseProtocolToLoad();
    if (path.isEmpty()) {
        return;
    }
    QDir::setCurrent(QFileInfo(path).absolutePath());
    loadProtocolFile(path);
}

bool ProtocolController::loadProtocolFile(const QString &path)
{
    return m_loader.start(ProtocolCommands::loadInBackground(m_lane, path, {}, m_loadStaging));
}

ProtocolLoader::Work ProtocolController::backupLoad()
{
    // A link in the backup's place is not followed (see SaveBackup): read as no backup.
    const QString path = QFileInfo(m_paths.backupFile).isSymLink() ? QString() : m_paths.backupFile;
    // With a link in place the load still runs, only with an empty path, so the loader's usual
    // course is the same in both cases.
    return ProtocolCommands::loadInBackground(m_lane, path, {}, m_loadStaging);
}

void ProtocolController::loadBackup()
{
    m_loader.start(backupLoad());
}

bool ProtocolController::saveBackup()
{
    m_loader.waitForFinished();
    const SaveOutcome outcome = SaveBackup(m_table, m_paths.backupFile);
    // Only a failed write returns false. saveBackupIfDue() then does not record the row count, so
    // the backup stays due.
    if (outcome.result == SaveResult::WriteFailed) {
        m_dialogs.showError(outcome.error);
        return false;
    }
    // A backup that cannot be created is skipped, but not without a word all day: said once.
    const bool skipped = outcome.result == SaveResult::NotCreated
        || outcome.result == SaveResult::FolderNotWritable;
    const QString notice = m_backupNotice.report(
        skipped, skipped ? BackupFailureNotice::ReasonFor(m_paths.backupFile) : QString());
    // While backups are skipped, an empty notice means there is nothing new to say and the status
    // bar is left alone. When nothing was skipped it is passed on, and being empty it removes the
    // earlier notice.
    if (!notice.isEmpty() || !skipped) {
        m_dialogs.showBackupNotice(notice);
    }
    // A skipped backup also counts as done: saveBackupIfDue() records the row count and does not
    // try again until it changes.
    return true;
}

void ProtocolController::saveBackupIfDue()
{
    if (m_loader.isLoading()) {
        return;
    }
    // Counted once, so that the number recorded afterwards is the one the decision was made on.
    const int rows = m_table.rowCountWithHeader();
    if (m_backup.due(rows) && saveBackup()) {
        m_backup.written(rows);
    }
}

QString ProtocolController::webPageFileName() const
{
    // Only the last suffix is replaced: a program file "lane.v2.exe" would give "lane.v2.html".
    return QFileInfo(m_paths.programFile).completeBaseName() + QStringLiteral(".html");
}

// Gathered anew for each report, so the time, the served cars and the average are those of the
// moment of writing.
ReportInputs ProtocolController::reportInputs() const
{
    ReportInputs in;
    in.applicationTitle = m_paths.applicationTitle;
    in.finishedCars = m_lane.servedCars();
    in.averageCaption = m_lane.display().averageText();
    in.now = QDateTime::currentDateTime();
    in.locale = QLocale();
    in.conspicuousShare = m_lane.figureSettings().conspicuousShare;
    return in;
}

QString ProtocolController::writeWebPage()
{
    const QString name = webPageFileName();
    QString error;
    // The folder decides the final path, which can differ from the plain name when that is taken.
    // An empty path means no file could be made, and error then may say why.
    const QString path = m_outputFolder.createFile(name, nullptr, &error);
    const SaveOutcome outcome = path.isEmpty() ? SaveOutcome { SaveResult::NotCreated, QString() }
                                               : WriteHtmlReport(path, m_table, reportInputs());
    if (outcome.result == SaveResult::Saved) {
        return path;
    }
    // The file already exists at this point, so a report that failed must be removed or an
    // incomplete page would stay in the folder.
    if (!path.isEmpty()) {
        QFile::remove(path);
    }
    if (outcome.result == SaveResult::NotCreated) {
        m_dialogs.showError(ReportNotCreatedMessage(QDir(m_outputFolder.path()).filePath(name)));
        // The error box names the page that was wanted; the folder's reason, if there is one, goes
        // to the status bar.
        if (!error.isEmpty()) {
            m_dialogs.showStatus(OutputNotCreatedMessage(m_outputFolder.path(), error));
        }
    } else {
        m_dialogs.showError(outcome.error);
    }
    return QString();
}

void ProtocolController::showWebPage()
{
    if (m_loader.isLoading()) {
        return;
    }
    const QString path = writeWebPage();
    if (!path.isEmpty()) {
        // The page is opened while the message is put together, because the text depends on
        // whether an application could be started.
        m_dialogs.showStatus(OutputWrittenMessage(path, m_dialogs.openWithDesktop(path)));
    }
}

void ProtocolController::printWebPage()
{
    if (m_loader.isLoading()) {
        return;
    }
    const QString path = writeWebPage();
    if (!path.isEmpty()) {
        // The status line is set before printing, which first asks for a printer.
        m_dialogs.showStatus(OutputWrittenMessage(path, true));
        m_dialogs.printWebPageFile(path);
    }
}

void ProtocolController::exportToWordProcessor()
{
    if (m_loader.isLoading()) {
        return;
    }
    m_dialogs.setBusy(true);
    QString error;
    // The document's engine shows it and says so through its opener.
    ExportDocumentToFolder(
        *m_automation, m_outputFolder, m_table, m_paths.wordTemplate, DateStamp(), &error);
    // The wait cursor is taken back before any message, on success and failure alike.
    m_dialogs.setBusy(false);
    if (!error.isEmpty()) {
        m_dialogs.showStatus(OutputNotCreatedMessage(m_outputFolder.path(), error));
    }
}

void ProtocolController::exportToSpreadsheet()
{
    if (m_loader.isLoading()) {
        return;
    }
    ExcelExportInputs in;
    in.templatePath = m_paths.excelTemplate;
    in.dateStamp = DateStamp();
    in.windowCaption = m_dialogs.windowCaption();
    // The protocol's own cars, read as the statistics window reads them.
    // Without a last day, a file's rows (which name none) are cars of no day.
    std::vector<CarTimes> cars = TimesFromProtocol(m_table, QDate());
    // An unset function must not be called: std::function would throw.
    if (m_removedCars) {
        const std::vector<CarTimes> removed = m_removedCars();
        cars.insert(cars.end(), removed.begin(), removed.end());
    }
    // Removed cars have been added to the same list, so both summaries see them. The total and the
    // days take the same cars, dayparts and limit, which keeps the two comparable.
    in.statistics = Statistics::Summarize(cars, Dayparts::Defaults(), qint64(m_lane.limitTime()));
    in.days = Statistics::SummarizeByDay(cars, Dayparts::Defaults(), qint64(m_lane.limitTime()));
    in.conspicuousShare = m_lane.figureSettings().conspicuousShare;
    try {
        ExportToExcel(*m_automation, m_table, in);
    } catch (const AutomationError &e) {
        // The spreadsheet could not be started at all: this one failure is told.
        m_dialogs.showError(QString::fromStdString(e.what()));
    }
}

// The shared guard for erasing commands that need no further answer: no load running, then the
// password if the table's state asks for it, then the given function on the lane.
void ProtocolController::eraseRows(void (*erase)(LaneModel &lane))
{
    if (m_loader.isLoading()) {
        return;
    }
    if (ProtocolCommands::eraseNeedsPassword(m_table, m_password)
        && !m_dialogs.promptForPassword()) {
        return;
    }
    erase(m_lane);
}

void ProtocolController::eraseCurrentRow()
{
    // Passes a default removal; the overload asks for the reason when it finds None in it.
    eraseCurrentRow(CarRemoval {});
}

void ProtocolController::eraseCurrentRow(const CarRemoval &given)
{
    if (m_loader.isLoading()) {
        return;
    }
    if (ProtocolCommands::eraseNeedsPassword(m_table, m_password)
        && !m_dialogs.promptForPassword()) {
        return;
    }
    CarRemoval removal = given;
    // A row that holds no car goes without a question, and a reason given by the caller skips the
    // dialog. Cancelling the dialog leaves the row in place.
    if (ProtocolCommands::currentRowHoldsCar(m_table) && removal.reason == RemovalReason::None) {
        const std::optional<CarRemoval> chosen = m_dialogs.chooseRemovalReason();
        if (!chosen) {
            return;
        }
        removal = *chosen;
    }
    // Stamped after the dialog, so it is the time of the removal and not of the click. It replaces
    // any time the caller put in.
    removal.atMs = m_lane.wallTime().toMSecsSinceEpoch();
    ProtocolCommands::eraseCurrentRow(m_lane, removal);
}

void ProtocolController::eraseRowsWithoutTotal()
{
    eraseRows(ProtocolCommands::eraseRowsWithoutTotal);
}

void ProtocolController::startNewProtocol()
{
    // The order matters: during a load the password prompt does not appear.
    if (!m_loader.isLoading() && askPassword()) {
        ProtocolCommands::startNewProtocol(m_lane);
    }
}
