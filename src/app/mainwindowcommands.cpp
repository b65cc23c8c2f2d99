// The protocol's commands: their buttons wired to the controller, which of them can run now, and
// the progress of a protocol being read.

#include "mainwindow.h"

#include "archivewindow.h"
#include "settingsdialog.h"
#include "statisticswindow.h"
#include "windowplacement.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>

// Wires the buttons and menu entries to the protocol controller or the window's own handlers, and
// keeps them enabled or disabled to fit the protocol's state. DecideCommandStates turns the table
// and m_commandInputs into a CommandStates, which setProtocolCommandsEnabled applies to the
// controls, tool tips included. A load interrupts this: its start notes the six toolbar buttons
// and applies the loading states, and its end either decides anew or puts the noted states back.
// The buttons and actions must exist before connectCommands uses them.
void MainWindow::connectCommands()
{
    ProtocolController *commands = &m_commands;
    connect(m_saveButton, &QToolButton::clicked, this, [commands] { commands->saveProtocolAs(); });
    connect(m_loadButton, &QToolButton::clicked, this, [commands] { commands->loadProtocol(); });
    connect(m_newProtocolButton, &QToolButton::clicked, this,
        [commands] { commands->startNewProtocol(); });
    connect(m_documentButton, &QToolButton::clicked, this,
        [commands] { commands->exportToWordProcessor(); });
    connect(m_spreadsheetButton, &QToolButton::clicked, this,
        [commands] { commands->exportToSpreadsheet(); });
    connect(m_helpButton, &QToolButton::clicked, this, &MainWindow::showHelp);
    connect(m_settingsButton, &QToolButton::clicked, this, &MainWindow::editSettings);
    connect(m_infoButton, &QToolButton::clicked, this, &MainWindow::showInfo);
    m_settingsButton->setEnabled(true);
    m_infoButton->setEnabled(true);
    const std::pair<const char *, void (MainWindow::*)()> menu[] = {
        { "helpAction", &MainWindow::showHelp },
        { "settingsAction", &MainWindow::editSettings },
        { "infoAction", &MainWindow::showInfo },
    };
    // The entries are looked up by object name and used unchecked, so all three must already be
    // children of the window under exactly these names.
    for (const auto &[name, handler] : menu) {
        QAction *item = findChild<QAction *>(QString::fromLatin1(name));
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, handler);
    }
    connect(m_webPageButton, &QToolButton::clicked, this, [commands] { commands->showWebPage(); });
    connect(m_printButton, &QToolButton::clicked, this, [commands] { commands->printWebPage(); });
    // Until the protocol commands are first decided, the design states hold.
    m_loadButton->setEnabled(true);
    m_newProtocolButton->setEnabled(true);
    m_eraseRowAction->setEnabled(true);
    m_eraseBlankRowsAction->setEnabled(true);
    connect(
        m_eraseRowAction, &QAction::triggered, this, [commands] { commands->eraseCurrentRow(); });
    connect(m_eraseBlankRowsAction, &QAction::triggered, this,
        [commands] { commands->eraseRowsWithoutTotal(); });
}

void MainWindow::buildLoadProgress()
{
    m_loadLabel = new QLabel(tr("Protokoll wird geladen …"), this);
    m_loadLabel->setObjectName(QStringLiteral("LoadLabel"));
    m_loadProgress = new QProgressBar(this);
    m_loadProgress->setObjectName(QStringLiteral("LoadProgress"));
    // How long a read takes is not known beforehand: the bar shows that it goes on.
    m_loadProgress->setRange(0, 0);
    m_loadProgress->setMaximumWidth(120);
    m_loadProgress->setMaximumHeight(14);
    // Both stay hidden until the loader signals progressShownChanged(true).
    for (QWidget *w : std::initializer_list<QWidget *> { m_loadLabel, m_loadProgress }) {
        w->hide();
        statusBar()->addPermanentWidget(w);
    }
    ProtocolLoader &loader = m_commands.loader();
    // loadingChanged drives the commands, progressShownChanged the label and the bar, so the two
    // need not switch together.
    connect(&loader, &ProtocolLoader::loadingChanged, this, &MainWindow::showProtocolLoading);
    connect(&loader, &ProtocolLoader::progressShownChanged, this, [this](bool shown) {
        m_loadLabel->setVisible(shown);
        m_loadProgress->setVisible(shown);
    });
}

void MainWindow::showProtocolLoading(bool loading)
{
    // Entry i of m_toolbarBeforeLoad belongs to button i here, both when saving and when
    // restoring. The saved array must not be longer than this one, since its size bounds both
    // loops.
    QToolButton *const toolbar[] = { m_newProtocolButton, m_printButton, m_spreadsheetButton,
        m_documentButton, m_saveButton, m_webPageButton };
    if (loading) {
        // Noted before the loading states are applied below; afterwards the buttons would no
        // longer show how they stood.
        for (size_t i = 0; i < m_toolbarBeforeLoad.size(); ++i) {
            m_toolbarBeforeLoad[i] = toolbar[i]->isEnabled();
        }
        m_commandsDecidedDuringLoad = false;
        // A copy, so that this loading mark does not stay in m_commandInputs, which the end of an
        // undecided load reads again.
        CommandInputs inputs = m_commandInputs;
        inputs.protocolLoading = true;
        setProtocolCommandsEnabled(DecideCommandStates(*m_table, inputs));
        return;
    }
    // The flag was cleared when the load began. If it is set by now, the noted states are out of
    // date and the commands are decided from the present table.
    if (m_commandsDecidedDuringLoad) {
        updateCommandStates();
        return;
    }
    // Nothing decided the commands meanwhile (a start without a protocol): they are as before.
    setProtocolCommandsEnabled(DecideCommandStates(*m_table, m_commandInputs));
    // Must follow the call above, which sets these six buttons as well as the other controls. A
    // print button that was enabled before the load is enabled again here, whatever
    // DecideCommandStates said.
    for (size_t i = 0; i < m_toolbarBeforeLoad.size(); ++i) {
        toolbar[i]->setEnabled(m_toolbarBeforeLoad[i]);
    }
}

void MainWindow::setProtocolCommandsEnabled(const CommandStates &s)
{
    const std::pair<QToolButton *, const CommandState *> order[] = {
        { m_newProtocolButton, &s.cls },
        { m_printButton, &s.print },
        { m_spreadsheetButton, &s.excel },
        { m_documentButton, &s.word },
        { m_saveButton, &s.save },
        { m_webPageButton, &s.inet },
    };
    for (const auto &[button, state] : order) {
        button->setEnabled(state->enabled);
    }
    // Picks the tip by what the export lacks: with Template, the spreadsheet button names the
    // template path; with Nothing, it names the export. There is no default branch, so a compiler
    // can warn about a new Lacking value, which would otherwise get the ready text.
    const auto exportTip = [](const CommandState &state, const QString &ready,
                               const QString &noTemplate, const QString &noEngine) {
        switch (state.lacking) {
        case CommandState::Lacking::Nothing:
            break;
        case CommandState::Lacking::Template:
            return noTemplate;
        case CommandState::Lacking::Engine:
            return noEngine;
        }
        return ready;
    };
    m_spreadsheetButton->setToolTip(exportTip(s.excel, tr("Export in MS Excel"),
        tr("Keine Excelvorlage unter %1").arg(m_commandInputs.excelTemplatePath),
        tr("MS Excel ist nicht eingerichtet")));
    m_documentButton->setToolTip(exportTip(s.word, tr("Export in MS Word"),
        tr("Keine Wordvorlage unter %1").arg(m_commandInputs.wordTemplatePath),
        tr("MS Word ist nicht eingerichtet")));
    m_loadButton->setEnabled(s.load.enabled);
    m_eraseRowAction->setEnabled(s.erase.enabled);
    m_eraseBlankRowsAction->setEnabled(s.erase.enabled);
    const std::pair<const char *, const CommandState *> named[] = {
        { "archiveAction", &s.archive },
        { "archiveButton", &s.archive },
        { "statisticsAction", &s.statistics },
        { "statisticsMenuItem", &s.statistics },
        { "statisticsButton", &s.statistics },
    };
    for (const auto &[name, state] : named) {
        const QString objectName = QString::fromLatin1(name);
        // An action is tried first, then a widget. The search goes through nested children, so the
        // archive button is found inside the status bar. A name found as neither is passed over,
        // so this can run before those controls are built.
        if (QAction *action = findChild<QAction *>(objectName)) {
            action->setEnabled(state->enabled);
        } else if (QWidget *widget = findChild<QWidget *>(objectName)) {
            widget->setEnabled(state->enabled);
        }
    }
}

void MainWindow::waitForProtocol()
{
    // Blocks until the loader is done. The calls after it drop their results: archiveWindow(), for
    // one, builds its window on the first call, so a later showArchive finds it ready.
    m_commands.loader().waitForFinished();
    settingsDialog();
    infoBox();
    helpWindow();
    archiveWindow();
}

void MainWindow::updateCommandStates()
{
    // Asked of the loader each time, so a decision made in the middle of a load still carries the
    // loading mark.
    m_commandInputs.protocolLoading = m_commands.loader().isLoading();
    setProtocolCommandsEnabled(DecideCommandStates(*m_table, m_commandInputs));
}
