/*
 * Runs the controller's commands against a real lane and table, with the questions, messages and
 * office programs replaced by recorders, so that no window is needed. A test scripts the dialog
 * answers, serves cars by moving a fake clock, calls a command and then looks at the table, the
 * files in a temporary folder and what the recorders noted. The answers must be set before the
 * command, since ScriptedDialogs replies at once. Loading runs in the background, so a test has to
 * wait for the loader before it counts the loaded rows.
 */
#include "app/protocolcontroller.h"
#include "commands/protocolcommands.h"
#include "core/fakes.h"
#include "unprivileged.h"
#include "core/lanemodel.h"
#include "export/automation.h"
#include "export/htmlreport.h"
#include "export/outputfolder.h"
#include "protocol/protocolfile.h"
#include "protocol/protocoltable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>

namespace {

// Answers the commands' questions from a script and records what they asked.
class ScriptedDialogs final : public CommandDialogs
{
public:
    QStringList asked;
    bool passwordRight = true;
    std::optional<CarRemoval> removal = CarRemoval { RemovalReason::Mismeasured, {}, 0 };
    QString fileToLoad;
    std::optional<SaveTarget> saveTarget;
    QStringList errors;
    QStringList opened;
    bool openSucceeds = true;
    QStringList printed;
    QStringList statuses;
    QStringList notices;

    bool promptForPassword() override
    {
        asked << QStringLiteral("password");
        return passwordRight;
    }
    std::optional<CarRemoval> chooseRemovalReason() override
    {
        asked << QStringLiteral("reason");
        return removal;
    }
    QString chooseProtocolToLoad() override
    {
        asked << QStringLiteral("load");
        return fileToLoad;
    }
    std::optional<SaveTarget> chooseSaveTarget(const QString &proposedName) override
    {
        asked << QStringLiteral("save ") + proposedName;
        return saveTarget;
    }
    void showError(const QString &text) override { errors << text; }
    void printWebPageFile(const QString &path) override { printed << path; }
    bool openWithDesktop(const QString &path) override
    {
        opened << path;
        return openSucceeds;
    }
    void showStatus(const QString &text) override { statuses << text; }
    void showBackupNotice(const QString &text) override { notices << text; }
    void setBusy(bool) override { }
    QString windowCaption() const override { return QStringLiteral("Fenster"); }
};

// Records which automation objects the commands start; every call succeeds.
class RecordingAutomation final : public AutomationServer
{
public:
    QStringList created;

    class Object final : public AutomationObject
    {
    public:
        // Each call answers with another Object, so a chain of calls on the result of an earlier
        // one goes on working to its end.
        QVariant invoke(const QString &, CallKind, const QList<AutomationArg> &) override
        {
            return QVariant::fromValue(AutomationRef(std::make_shared<Object>()));
        }
    };
    bool isAvailable(const QString &) const override { return true; }
    AutomationRef create(const QString &progId) override
    {
        created << progId;
        return std::make_shared<Object>();
    }
};

// The order of the members matters: lane is given the addresses of table and ticks, and commands
// takes lane, paths, automation and dialogs. They have to be built before their users and
// destroyed after them.
struct Fixture
{
    QTemporaryDir dir;
    FakeTicks ticks { 10000 };
    ProtocolTable table;
    LaneModel lane { &table, &ticks, 10000 };
    AppPaths paths
        = AppPaths::forProgramIn(dir.filePath(QStringLiteral("lanetimer")), {}, dir.path());
    RecordingAutomation automation;
    ScriptedDialogs dialogs;
    ProtocolController commands { lane, paths, &automation, dialogs };

    // Only a path: the fixture does not create the folder. unusableOutputFolder relies on that
    // when it puts a plain file in the place of the parent folder.
    QString outputs = dir.filePath(QStringLiteral("Dokumente/lanetimer"));

    Fixture()
    {
        commands.setOutputFolder(OutputFolder(outputs));
        table.setUpHeader();
        // The wall clock is fixed, so the start time is 12:00:00 on any machine and for every car.
        // Durations come from ticks, which serveCar() advances.
        lane.setWallClock([] { return QDateTime(QDate(2026, 12, 1), QTime(12, 0)); });
    }
    // Serves one car from order to departure.
    void serveCar()
    {
        // 20 seconds from the order to the till and 20 more to the departure give a total of 0:40,
        // the text that later tests look for in the backup and the web page.
        lane.order();
        ticks.advance(20000);
        lane.driveOn();
        lane.reachTill();
        ticks.advance(20000);
        lane.leave();
    }
    QByteArray read(const QString &name) const
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

// Each test has its own Fixture, so tables and files do not carry over. The current folder of the
// process does: webPageIsWrittenThenShownOrPrinted changes it.
class TestProtocolController : public QObject
{
    Q_OBJECT

private slots:
    void saveWritesTheChosenFileType_data()
    {
        QTest::addColumn<int>("fileType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("startsWith");
        QTest::addColumn<QString>("automationStarted");
        QTest::newRow("text file") << 1 << "p.txt" << QByteArray("Nr.\t") << QString();
        // The document goes to the automation object Word.Basic, which is only recorded here and
        // writes no file, so this row has no content to check.
        QTest::newRow("document") << 2 << "p.doc" << QByteArray() << "Word.Basic";
        QTest::newRow("web page") << 3 << "p.html" << QByteArray("<") << QString();
    }
    void saveWritesTheChosenFileType()
    {
        QFETCH(int, fileType);
        QFETCH(QString, name);
        QFETCH(QByteArray, startsWith);
        QFETCH(QString, automationStarted);
        Fixture f;
        f.serveCar();
        f.dialogs.saveTarget = CommandDialogs::SaveTarget { fileType, f.dir.filePath(name) };
        f.commands.saveProtocolAs();
        QCOMPARE(f.dialogs.asked.size(), 1);
        QVERIFY(f.dialogs.asked.constFirst().startsWith(QStringLiteral("save ")));
        QCOMPARE(f.automation.created.join(','), automationStarted);
        if (!startsWith.isEmpty()) {
            QVERIFY2(f.read(name).startsWith(startsWith), f.read(name).left(40).constData());
        }
        QCOMPARE(f.dialogs.errors, QStringList());
    }

    void cancelledSaveWritesNothing()
    {
        Fixture f;
        f.serveCar();
        // saveTarget has no value, which stands for a cancelled dialog. The folder's list of files
        // then has to be empty, so even a half-written file would show.
        f.commands.saveProtocolAs();
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList());
    }

    void passwordGuardsTheReplacingCommands_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("typedRight");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("rowsAfter");
        // The row counts include the header: 4 is the header and three cars, 2 the header and the
        // one blank row of a new protocol. Without a password set no password is asked for, so
        // typedRight plays no part.
        QTest::newRow("no password") << QString() << false << "load" << 4;
        QTest::newRow("right password") << "Geheim" << true << "password,load" << 4;
        QTest::newRow("wrong password") << "Geheim" << false << "password" << 2;
    }
    void passwordGuardsTheReplacingCommands()
    {
        QFETCH(QString, password);
        QFETCH(bool, typedRight);
        QFETCH(QString, asked);
        QFETCH(int, rowsAfter);
        Fixture f;
        for (int i = 0; i < 3; ++i) {
            f.serveCar();
        }
        const QString file = f.dir.filePath(QStringLiteral("three.txt"));
        // Saved by the function itself and not by a command, so that asked stays empty for the
        // check below. The password is set only after the new protocol for the same reason.
        QCOMPARE(SaveProtocol(f.table, file).result, SaveResult::Saved);
        f.commands.startNewProtocol();
        QCOMPARE(f.table.rowCountWithHeader(), 2);

        f.commands.setPassword(password);
        f.dialogs.passwordRight = typedRight;
        f.dialogs.fileToLoad = file;
        f.commands.loadProtocol();
        f.commands.loader().waitForFinished();
        QCOMPARE(f.dialogs.asked.join(','), asked);
        QCOMPARE(f.table.rowCountWithHeader(), rowsAfter);
    }

    void eraseAsksForThePasswordOnlyForARowWithAStartTime()
    {
        Fixture f;
        f.commands.setPassword(QStringLiteral("Geheim"));
        f.dialogs.passwordRight = false;
        f.serveCar();
        f.commands.eraseCurrentRow();
        QCOMPARE(f.dialogs.asked, QStringList { QStringLiteral("password") });
        QCOMPARE(f.table.cell(ProtocolTable::ColStart, 1), QStringLiteral("12:00:00"));

        // Clearing the start time turns the row into one without a car: it goes with neither
        // password nor reason, though the scripted password is still wrong.
        f.table.setCell(ProtocolTable::ColStart, 1, QString());
        f.dialogs.asked.clear();
        f.commands.eraseCurrentRow();
        QCOMPARE(f.dialogs.asked, QStringList());
        QVERIFY(f.table.isEmptyProtocol());
    }

    // A car's row goes only with a reason, which travels with it to whoever keeps the cars;
    // a row without a car goes without one.
    void removingACarAsksWhy()
    {
        Fixture f;
        f.serveCar();
        f.serveCar();
        std::vector<std::pair<int, CarRemoval>> announced;
        QObject::connect(&f.table, &ProtocolTable::removalAnnounced,
            [&announced](int row, const CarRemoval &r) { announced.push_back({ row, r }); });
        f.table.selectRow(1);
        // No value means that the reason dialog was cancelled: the row stays and nothing is
        // announced.
        f.dialogs.removal = std::nullopt;
        f.commands.eraseCurrentRow();
        QCOMPARE(f.dialogs.asked, QStringList { QStringLiteral("reason") });
        QCOMPARE(f.table.rowCountWithHeader(), 3);
        QVERIFY(announced.empty());

        // The time in the scripted answer is 0. The announced removal must carry the lane's wall
        // time instead, so it is filled in after the dialog has answered.
        f.dialogs.removal = CarRemoval { RemovalReason::Duplicate, {}, 0 };
        f.commands.eraseCurrentRow();
        QCOMPARE(f.table.rowCountWithHeader(), 2);
        QCOMPARE(int(announced.size()), 1);
        QCOMPARE(announced[0].first, 1);
        QCOMPARE(announced[0].second.reason, RemovalReason::Duplicate);
        QCOMPARE(announced[0].second.atMs, f.lane.wallTime().toMSecsSinceEpoch());

        f.table.setCell(ProtocolTable::ColStart, 1, QString());
        f.dialogs.asked.clear();
        f.commands.eraseCurrentRow();
        QCOMPARE(f.dialogs.asked, QStringList());
        QCOMPARE(int(announced.size()), 1);
    }

    // While a protocol is read, nothing reads or changes the half-there table: the commands
    // do nothing and ask nothing, the periodic backup waits, and the backup at the end waits
    // for the load, so that it never holds less than the protocol.
    void whileALoadRunsTheProtocolIsLeftAlone()
    {
        Fixture f;
        for (int i = 0; i < 3; ++i) {
            f.serveCar();
        }
        const QString file = f.dir.filePath(QStringLiteral("three.txt"));
        QCOMPARE(SaveProtocol(f.table, file).result, SaveResult::Saved);
        ProtocolCommands::startNewProtocol(f.lane);
        // The semaphore starts at 0, so the load stops in acquire() until release() below. That
        // keeps it running for as long as the commands are tried, with no dependence on timing.
        QSemaphore gate;
        const ProtocolLoader::Work read = ProtocolCommands::loadInBackground(f.lane, file);
        QVERIFY(f.commands.loader().start([&gate, read] {
            gate.acquire();
            return read();
        }));
        // A car may be served during the load. It stands in row 1 for now and gets number 4 once
        // the three cars from the file are in.
        f.serveCar();
        const ProtocolTable::Row before = f.table.row(1);
        // Answers are ready for loading and saving, so a command that went ahead would leave a
        // trace in the table or as x.txt.
        f.dialogs.fileToLoad = file;
        f.dialogs.saveTarget = CommandDialogs::SaveTarget { 1, f.dir.filePath("x.txt") };
        f.commands.startNewProtocol();
        f.commands.eraseCurrentRow();
        f.commands.eraseRowsWithoutTotal();
        f.commands.loadProtocol();
        f.commands.saveProtocolAs();
        f.commands.showWebPage();
        f.commands.printWebPage();
        f.commands.exportToWordProcessor();
        f.commands.exportToSpreadsheet();
        f.commands.saveBackupIfDue();
        QCOMPARE(f.dialogs.asked, QStringList());
        QCOMPARE(f.automation.created, QStringList());
        QCOMPARE(f.dialogs.printed, QStringList());
        QCOMPARE(f.table.rowCountWithHeader(), 2);
        QCOMPARE(f.table.row(1), before);
        QVERIFY(!QFile::exists(f.paths.backupFile));
        QVERIFY(!QFile::exists(f.dir.filePath("x.txt")));

        // The gate must open before saveBackup(), which waits for the load; otherwise it would
        // wait for a load that cannot end.
        gate.release();
        QVERIFY(f.commands.saveBackup());
        QVERIFY(!f.commands.loader().isLoading());
        // Five lines give six pieces, because split() yields an empty last piece after the closing
        // line break. Piece 0 is the header, so lines[4] is the fourth car.
        const QList<QByteArray> lines = f.read(QFileInfo(f.paths.backupFile).fileName())
                                            .split('\n');
        // The header, the three cars read and the car served meanwhile, numbered on.
        QCOMPARE(lines.size(), 6);
        QVERIFY(lines[4].startsWith("4\t"));
    }

    void backupIsWrittenWhenTheRowCountChanged()
    {
        Fixture f;
        f.serveCar();
        f.commands.saveBackupIfDue();
        QCOMPARE(f.commands.lastBackupRowCount(), f.table.rowCountWithHeader());
        QVERIFY(f.read(QFileInfo(f.paths.backupFile).fileName()).contains("0:40"));
        // Nothing changed since: no second write.
        QVERIFY(QFile::remove(f.paths.backupFile));
        // With the file removed, a second write would be seen. This also shows that the row count
        // decides: a missing file alone does not make a backup due.
        f.commands.saveBackupIfDue();
        QVERIFY(!QFile::exists(f.paths.backupFile));
        f.serveCar();
        f.commands.saveBackupIfDue();
        QVERIFY(QFile::exists(f.paths.backupFile));
        QCOMPARE(f.commands.lastBackupRowCount(), 3);
    }

    // A backup that cannot be created (a folder in its place) is said once in the status bar,
    // with its reason, not at every timer run; the notice goes when a backup is written again.
    void backupThatCannotBeCreatedIsSaidOnce()
    {
        Fixture f;
        // A folder at the backup's path blocks the file whatever rights the test runs with.
        QVERIFY(QDir().mkpath(f.paths.backupFile));
        f.serveCar();
        f.commands.saveBackupIfDue();
        QCOMPARE(f.dialogs.notices.size(), 1);
        QVERIFY2(f.dialogs.notices[0].startsWith(
                     "Die Sicherungsdatei konnte nicht geschrieben werden: an ihrer Stelle liegt "
                     "ein Ordner"),
            qPrintable(f.dialogs.notices[0]));
        f.serveCar();
        f.commands.saveBackupIfDue();
        QCOMPARE(f.dialogs.notices.size(), 1);
        QVERIFY(f.dialogs.errors.isEmpty());
        QVERIFY(QDir().rmdir(f.paths.backupFile));
        f.serveCar();
        f.commands.saveBackupIfDue();
        QCOMPARE(f.dialogs.notices.last(), QString());
        QVERIFY(QFileInfo(f.paths.backupFile).isFile());
    }

    // A backup skipped for a reason that appears while the program runs is said too: a folder
    // turned read-only, or a symbolic link planted in the backup's place, which is never
    // followed (the file it points to stays as it is).
    void backupSkippedForAReasonIsSaid_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder turned read-only") << "read-only" << "ist schreibgeschützt";
        QTest::newRow("link in its place") << "link" << "symbolischer Verweis";
    }
    void backupSkippedForAReasonIsSaid()
    {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        Fixture f;
        f.serveCar();
        // Returns 0 for success, in the manner of an exit code, so that both causes are compared
        // alike, directly or through WithReadOnlyFolder.
        const auto check = [&f, &reason] {
            f.commands.saveBackupIfDue();
            return f.dialogs.notices.size() == 1 && f.dialogs.notices[0].contains(reason)
                    && f.dialogs.errors.isEmpty()
                ? 0
                : 1;
        };
        if (cause == QLatin1String("read-only")) {
            QCOMPARE(WithReadOnlyFolder(f.dir.path(), check), 0);
            return;
        }
        const QString other = f.dir.filePath(QStringLiteral("someone-elses.txt"));
        {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("fremd");
        }
        QVERIFY(QFile::link(other, f.paths.backupFile));
        QCOMPARE(check(), 0);
        // The link must still be there: replacing it by a new backup file would also leave the
        // other file untouched, so checking the content alone is not enough.
        QVERIFY(QFileInfo(f.paths.backupFile).isSymLink());
        QCOMPARE(f.read(QStringLiteral("someone-elses.txt")), QByteArray("fremd"));
    }

    // Each page is a new file in the output folder; the status bar says where, and when no
    // application could show it.
    void webPageIsWrittenThenShownOrPrinted_data()
    {
        QTest::addColumn<bool>("openSucceeds");
        QTest::addColumn<QString>("shownStatus");
        // The @ stands for the output folder, whose path is known only at run time; the test puts
        // it in below.
        QTest::newRow("shown") << true << "Gespeichert: @/lanetimer.html";
        QTest::newRow("no application")
            << false << "Keine Anwendung zum Öffnen. Gespeichert: @/lanetimer.html";
    }
    void webPageIsWrittenThenShownOrPrinted()
    {
        QFETCH(bool, openSucceeds);
        QFETCH(QString, shownStatus);
        Fixture f;
        f.dialogs.openSucceeds = openSucceeds;
        f.serveCar();
        // The temporary folder becomes the current one, so that a page written under its bare name
        // would land there and be caught by the last check.
        QDir::setCurrent(f.dir.path());
        f.commands.showWebPage();
        f.commands.printWebPage();
        const QString page = f.outputs + "/lanetimer.html";
        const QString printed = f.outputs + "/lanetimer (2).html";
        QCOMPARE(f.dialogs.opened, QStringList { page });
        QCOMPARE(f.dialogs.printed, QStringList { printed });
        QCOMPARE(f.dialogs.statuses,
            QStringList({ shownStatus.replace('@', f.outputs), "Gespeichert: " + printed }));
        QCOMPARE(f.dialogs.errors, QStringList());
        QVERIFY(f.read("Dokumente/lanetimer/lanetimer.html").contains("0:40"));
        QVERIFY(!QFile::exists(f.dir.filePath("lanetimer.html")));
    }

    // An output folder that cannot be made: the page is reported as not created, the document
    // is not started, and the status bar says why.
    void unusableOutputFolder()
    {
        Fixture f;
        f.serveCar();
        // A plain file takes the name Dokumente where a folder is needed, so no output folder can
        // be made below it.
        QFile blocker(f.dir.filePath("Dokumente"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.commands.showWebPage();
        f.commands.exportToWordProcessor();
        // Both commands fail, but only the web page raises an error message; the word processor
        // export reports in the status bar alone. Hence one error and two statuses.
        QCOMPARE(f.dialogs.errors,
            QStringList { ReportNotCreatedMessage(f.outputs + "/lanetimer.html") });
        QCOMPARE(f.dialogs.opened, QStringList());
        QCOMPARE(f.automation.created, QStringList());
        QCOMPARE(f.dialogs.statuses.size(), 2);
        for (const QString &status : f.dialogs.statuses) {
            QVERIFY2(
                status.startsWith("Nicht gespeichert in " + f.outputs + ": "), qPrintable(status));
        }
    }
};

// This main creates a QCoreApplication and no QApplication, so the tests run without a display and
// must not create widgets.
QTEST_GUILESS_MAIN(TestProtocolController)
#include "tst_protocolcontroller.moc"
