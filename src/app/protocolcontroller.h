#pragma once

#include "apppaths.h"
#include "commands/protocolcommands.h"
#include "commands/protocolloader.h"
#include "core/barrierwatch.h"

#include "export/htmlreport.h"
#include "export/outputfolder.h"
#include "protocol/backup.h"
#include "stats/cartimes.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class AutomationServer;
class LaneModel;
class ProtocolTable;

// What the protocol commands need to ask of the person at the screen. The main window answers
// with its dialogs; a test answers with a script.
class CommandDialogs
{
public:
    struct SaveTarget
    {
        // 1 text file, 2 document, 3 web page: the save dialog's file types in their order.
        int fileType = 1;
        QString path;
    };

    virtual ~CommandDialogs() = default;
    // The password prompt; true when the right password was typed.
    virtual bool promptForPassword() = 0;
    // Why the car of the current row is removed; nothing when the user cancelled.
    virtual std::optional<CarRemoval> chooseRemovalReason() = 0;
    // The file to load; empty when the user cancelled.
    virtual QString chooseProtocolToLoad() = 0;
    // The file and type to save as, the name proposed first; nothing when the user cancelled.
    virtual std::optional<SaveTarget> chooseSaveTarget(const QString &proposedName) = 0;
    virtual void showError(const QString &text) = 0;
    // Asks for a printer and prints the web page in the file.
    virtual void printWebPageFile(const QString &path) = 0;
    // Opens the file with the desktop's application for its type; false when none could.
    virtual bool openWithDesktop(const QString &path) = 0;
    // A passing line in the status bar: what was written where.
    virtual void showStatus(const QString &text) = 0;
    // A notice that stays in the status bar (a backup that cannot be written); empty removes it.
    virtual void showBackupNotice(const QString &text) = 0;
    // A wait cursor while a command works.
    virtual void setBusy(bool busy) = 0;
    // The caption the spreadsheet takes over.
    virtual QString windowCaption() const = 0;
};

// The file and export commands of the toolbar and the grid's pop-up menu: saving, loading, the
// backup, the web page, the exports, deleting rows and a new protocol. It keeps the password
// rules and the backup schedule; which file a command writes and what it reports is decided
// here, so that the window only forwards clicks.
class ProtocolController
{
public:
    ProtocolController(LaneModel &lane, const AppPaths &paths, AutomationServer *automation,
        CommandDialogs &dialogs);

    void setAutomation(AutomationServer *automation) { m_automation = automation; }
    // Where the web page and the toolbar's document go; the user's output folder by default.
    void setOutputFolder(const OutputFolder &folder) { m_outputFolder = folder; }
    const OutputFolder &outputFolder() const { return m_outputFolder; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    // True at once without a password; otherwise the prompt decides.
    bool askPassword();

    void saveProtocolAs();
    // Writes the chosen file type; as the save dialog's choice does.
    void saveAs(const CommandDialogs::SaveTarget &target);
    // The file is read off the window thread; the cars go on being timed meanwhile.
    void loadProtocol();
    // The same for a file already chosen (password asked, if any); false while a load runs.
    bool loadProtocolFile(const QString &path);
    // Loads the backup at start; no password, nothing asked. Off the window thread too.
    void loadBackup();
    // The load of the backup, for a loader that tries the history first.
    ProtocolLoader::Work backupLoad();
    // The cars removed from the protocol, which its workbook counts apart; none by default.
    using RemovedCars = std::function<std::vector<CarTimes>()>;
    void setRemovedCars(RemovedCars removed) { m_removedCars = std::move(removed); }
    // Who stores a load's rows while it is read (the car history); none by default.
    void setLoadStaging(ProtocolCommands::LoadStaging staging) { m_loadStaging = std::move(staging); }
    // The protocol loads: while one runs, the commands here that read or change the protocol
    // do nothing (the window shows them disabled).
    ProtocolLoader &loader() { return m_loader; }
    // Writes the backup now; false when a write error stopped it (already shown). A load
    // still running is finished first: the backup must never be a protocol half there.
    bool saveBackup();
    // The periodic backup: written only when the row count changed since the last one, and
    // not while a protocol loads.
    void saveBackupIfDue();
    int lastBackupRowCount() const { return m_backup.lastBackupRowCount(); }

    // The web page's name: after the program; numbered in the output folder when taken.
    QString webPageFileName() const;
    void showWebPage();
    void printWebPage();

    void exportToWordProcessor();
    void exportToSpreadsheet();

    // "Zeile entfernen": a car's row goes only with a reason the user gives.
    void eraseCurrentRow();
    // The same with the reason already known (a scripted run).
    void eraseCurrentRow(const CarRemoval &removal);
    void eraseRowsWithoutTotal();
    void startNewProtocol();

private:
    ReportInputs reportInputs() const;
    // Writes the web page; the path of the file written, empty when there is none.
    QString writeWebPage();
    void eraseRows(void (*erase)(LaneModel &lane));

    LaneModel &m_lane;
    ProtocolTable &m_table;
    AppPaths m_paths;
    AutomationServer *m_automation;
    CommandDialogs &m_dialogs;
    OutputFolder m_outputFolder;
    QString m_password;
    BackupSchedule m_backup;
    BackupFailureNotice m_backupNotice;
    ProtocolLoader m_loader;
    ProtocolCommands::LoadStaging m_loadStaging;
    RemovedCars m_removedCars;
};
