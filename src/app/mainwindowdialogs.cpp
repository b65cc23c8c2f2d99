// The window as the commands' dialogs: the files to load and save, the password, the removal
// reason, printing and opening a written file.

#include "mainwindow.h"

#include "core/configrules.h"
#include "export/outputfolder.h"
#include "export/reportblocks.h"
#include "passwordprompt.h"
#include "removalreasondialog.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QUrl>

// Answers the questions the commands put to the user and passes written files to the printer or
// the desktop. The load and save dialogs are built on first use and kept; their filter texts come
// from the names fetched here once from the MIME database. Each dialog is moved to the output
// folder before it first asks for a protocol file, and is not moved there again. A cancelled
// choice comes back as an empty string or std::nullopt. Save types count from 1 in the order of
// the save dialog's filters.
const FileTypeNames &MainWindow::fileTypeNames()
{
    if (!m_fileTypeNames) {
        m_fileTypeNames = FileTypeNames::fromMimeDatabase();
    }
    return *m_fileTypeNames;
}

QFileDialog *MainWindow::openDialog()
{
    if (m_openDialog) {
        return m_openDialog;
    }
    m_openDialog = new QFileDialog(this);
    m_openDialog->setObjectName(QStringLiteral("OpenDialog1"));
    m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    m_openDialog->setNameFilters({ fileTypeNames().text + QStringLiteral(" (*.txt)") });
    m_openDialog->setDefaultSuffix(QStringLiteral("txt"));
    // Holds until the first load, when startInOutputFolder moves the dialog; an import before that
    // starts here.
    m_openDialog->setDirectory(m_paths.programDir);
    return m_openDialog;
}

QFileDialog *MainWindow::saveDialog()
{
    if (m_saveDialog) {
        return m_saveDialog;
    }
    const FileTypeNames &names = fileTypeNames();
    m_saveDialog = new QFileDialog(this);
    m_saveDialog->setObjectName(QStringLiteral("SaveDialog1"));
    m_saveDialog->setOption(QFileDialog::DontUseNativeDialog);
    // Qt does not ask before an existing file is taken, so chooseSaveTarget can return the path of
    // a file that already exists.
    m_saveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
    // The order is the type number: text 1, document 2, web page 3. SaveSuffixForType and
    // SaveTarget::fileType are fed from it, so a new filter must not shift the others.
    m_saveDialog->setNameFilters({ names.text + QStringLiteral(" (*.txt)"),
        names.document + QStringLiteral(" (*.doc)"), names.webPage + QStringLiteral(" (*.html)") });
    m_saveDialog->setDefaultSuffix(QStringLiteral("txt"));
    m_saveDialog->setDirectory(m_paths.programDir);
    connect(m_saveDialog, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        m_saveDialog->setDefaultSuffix(
            ConfigRules::SaveSuffixForType(int(m_saveDialog->nameFilters().indexOf(filter)) + 1));
    });
    // Comes last because selectSaveType works on m_saveDialog directly and needs its filters in
    // place.
    selectSaveType(m_saveType);
    return m_saveDialog;
}

void MainWindow::selectSaveType(int filterIndex)
{
    // Selecting a filter by program emits nothing, so the extension is set here too: a restored
    // document or web-page type must not write its content under a ".txt" name.
    m_saveDialog->selectNameFilter(m_saveDialog->nameFilters().value(filterIndex - 1));
    // Read back instead of trusting filterIndex: 3 selects position 2, the web page, and gives 3
    // again, but 0 or 4 names no filter, and the suffix must fit what is really selected.
    const int selected
        = int(m_saveDialog->nameFilters().indexOf(m_saveDialog->selectedNameFilter())) + 1;
    m_saveDialog->setDefaultSuffix(ConfigRules::SaveSuffixForType(selected));
}

std::optional<CarRemoval> MainWindow::chooseRemovalReason()
{
    if (!m_removalReasonDialog) {
        m_removalReasonDialog = new RemovalReasonDialog(this);
    }
    // The dialog is kept between removals, so it is reset before each question.
    m_removalReasonDialog->reset();
    if (m_removalReasonDialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return m_removalReasonDialog->removal();
}

bool MainWindow::promptForPassword()
{
    return m_passwordPrompt->ask();
}

void MainWindow::startInOutputFolder(QFileDialog *dialog, bool *started)
{
    // Not the program's folder, where the backup is one click away from being overwritten.
    if (*started) {
        return;
    }
    *started = true;
    const OutputFolder &folder = m_commands.outputFolder();
    // The flag is already set, so this is tried once per dialog; if the folder cannot be made, the
    // home folder serves instead.
    dialog->setDirectory(folder.make() ? folder.path() : QDir::homePath());
}

QString MainWindow::chooseProtocolToLoad()
{
    // openDialog() creates the dialog if needed, which is why m_openDialog can be used directly
    // below.
    startInOutputFolder(openDialog(), &m_openDialogStarted);
    if (m_openDialog->exec() != QDialog::Accepted || m_openDialog->selectedFiles().isEmpty()) {
        return QString();
    }
    return m_openDialog->selectedFiles().constFirst();
}

std::optional<CommandDialogs::SaveTarget> MainWindow::chooseSaveTarget(const QString &proposedName)
{
    startInOutputFolder(saveDialog(), &m_saveDialogStarted);
    m_saveDialog->selectFile(proposedName);
    if (m_saveDialog->exec() != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    SaveTarget target;
    // The type follows the selected filter, not the ending of the file name: the document filter
    // at position 1 gives 2.
    target.fileType
        = int(m_saveDialog->nameFilters().indexOf(m_saveDialog->selectedNameFilter())) + 1;
    target.path = m_saveDialog->selectedFiles().constFirst();
    return target;
}

void MainWindow::showError(const QString &text)
{
    QMessageBox::critical(this, m_paths.applicationTitle, text);
}

void MainWindow::printWebPageFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened ends the printing before any dialog appears.
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    QTextDocument document;
    ReportBlocks::LoadForPrint(document, file.readAll());
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) {
        document.print(&printer);
    }
}

bool MainWindow::openWithDesktop(const QString &path)
{
    if (m_desktopOpener.isEmpty()) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    // The opener ends when an application took the file (or ends with it); it fails when there
    // is none. The status bar says so then, unless another message came meanwhile.
    auto *process = new QProcess(this);
    // Replaces the message only while the status bar still says that this file was opened, so a
    // newer message is not overwritten. It also releases the process, so it must run once for
    // each.
    auto tell = [this, process, path](bool opened) {
        process->deleteLater();
        if (!opened && statusBar()->currentMessage() == OutputWrittenMessage(path, true)) {
            showStatus(OutputWrittenMessage(path, false));
        }
    };
    connect(process, &QProcess::finished, this, [tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0);
    });
    // A process that fails to start emits no finished signal. Other errors, such as a crash, are
    // left to the handler above, so that tell does not run twice.
    connect(process, &QProcess::errorOccurred, this, [tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            tell(false);
        }
    });
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The path is passed as one argument without a shell, so spaces in it do not split it.
    // Returning true below means only that no failure to start is known yet.
    process->start(m_desktopOpener, { path });
    // A missing opener is known at once, before the caller shows what was written.
    return process->error() != QProcess::FailedToStart;
}
