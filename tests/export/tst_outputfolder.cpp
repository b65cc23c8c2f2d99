/*
 * Checks how OutputFolder picks and prepares a folder, creates a new file in it without touching
 * what is already there, and how the two message functions word the result. The tests that create
 * files work in a QTemporaryDir of their own, call createFile there and then read modes and
 * contents back from disk through modeOf and contentsOf. An empty returned path means failure,
 * with the reason in the error string.
 */
#include "export/outputfolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symbolic link is reported as itself and not as its target. The mask drops the
// file type and keeps the permission bits, so a plain 0600 file gives 0600; -1 on failure can
// match no expected mode.
int modeOf(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return -1;
    }
    return int(status.st_mode & 07777);
}

// The marker text keeps a file that cannot be opened distinct from one that is empty.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a companion ending in _data once per
// row. QFETCH finds columns by name, so names and types must agree between the two.
class TestOutputFolder : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the mode is set before any path is looked up.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void defaultFolderIsUnderTheDocuments()
    {
        QCOMPARE(OutputFolder::defaultPath(),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/lanetimer");
    }

    // Missing folders are made, the last one for the user alone, whatever the umask allows.
    void folderAndFileAreTheUsersAlone()
    {
        QTemporaryDir dir;
        // Neither level exists yet, so createFile has to make both; only the mode of the last one
        // is checked.
        const QString folder = dir.filePath("Dokumente/lanetimer");
        // With a umask of 0 the system removes no bits, so 0700 and 0600 below must come from
        // OutputFolder itself. The old value is put back before the first QCOMPARE, which returns
        // from the function when it fails.
        const mode_t previous = ::umask(0);
        QFile file;
        QString error;
        const QString path = OutputFolder(folder).createFile("2005-06-19.doc", &file, &error);
        ::umask(previous);
        QCOMPARE(error, QString());
        QCOMPARE(path, folder + "/2005-06-19.doc");
        QVERIFY(file.isOpen());
        QCOMPARE(file.write("abc"), 3);
        file.close();
        QCOMPARE(contentsOf(path), QByteArray("abc"));
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(path), 0600);
    }

    // Each planted entry is "name" (a file holding "old") or "name>target" (a symbolic link).
    void takenNamesAreNumbered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("planted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "lanetimer.html" << QStringList() << "lanetimer.html";
        QTest::newRow("taken") << "lanetimer.html" << QStringList { "lanetimer.html" }
                               << "lanetimer (2).html";
        QTest::newRow("taken twice")
            << "lanetimer.html" << QStringList { "lanetimer.html", "lanetimer (2).html" }
            << "lanetimer (3).html";
        // The lowest free number wins: 2 is free although 3 is taken, so the result is "a
        // (2).xlsx".
        QTest::newRow("a gap is not filled backwards")
            << "a.xlsx" << QStringList { "a.xlsx", "a (3).xlsx" } << "a (2).xlsx";
        QTest::newRow("no extension") << "bericht" << QStringList { "bericht" } << "bericht (2)";
        QTest::newRow("link to another file")
            << "2005-06-19.xlsx" << QStringList { "2005-06-19.xlsx>@/victim" }
            << "2005-06-19 (2).xlsx";
        // The link's target does not exist, so following the link would create it. The name must
        // count as taken all the same.
        QTest::newRow("link to no file yet")
            << "2005-06-19.xlsx" << QStringList { "2005-06-19.xlsx>@/absent" }
            << "2005-06-19 (2).xlsx";
    }
    void takenNamesAreNumbered()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, planted);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString folder = dir.filePath("lanetimer");
        QVERIFY(QDir().mkpath(folder));
        QFile victim(dir.filePath("victim"));
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("victim");
        victim.close();
        for (const QString &entry : planted) {
            const QString at = folder + '/' + entry.section('>', 0, 0);
            if (entry.contains('>')) {
                // The '@' stands for the temporary folder, known only at run time:
                // "2005-06-19.xlsx>@/victim" becomes a link of that name pointing to the victim
                // file beside the output folder.
                QVERIFY(QFile::link(entry.section('>', 1).replace('@', dir.path()), at));
            } else {
                QFile file(at);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("old");
            }
        }
        QFile file;
        const QString path = OutputFolder(folder).createFile(name, &file);
        QCOMPARE(path, folder + '/' + expected);
        QCOMPARE(file.write("new"), 3);
        file.close();
        QCOMPARE(contentsOf(path), QByteArray("new"));
        QCOMPARE(modeOf(path), 0600);
        // Planted files must still hold "old". Links are skipped here, as their targets are
        // checked below.
        for (const QString &entry : planted) {
            if (!entry.contains('>')) {
                QCOMPARE(contentsOf(folder + '/' + entry), QByteArray("old"));
            }
        }
        QCOMPARE(contentsOf(dir.filePath("victim")), QByteArray("victim"));
        QVERIFY(!QFile::exists(dir.filePath("absent")));
    }

    // A folder of ours is used as it is, except that nobody else may add or swap files in it.
    void existingFolderOfTheUser_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        QTest::newRow("private") << 0700 << 0700;
        QTest::newRow("readable by others") << 0755 << 0755;
        // Only the write bits of group and others are cleared: 0777 without 0022 is 0755, and 0770
        // becomes 0750.
        QTest::newRow("writable by others") << 0777 << 0755;
        QTest::newRow("writable by the group") << 0770 << 0750;
    }
    void existingFolderOfTheUser()
    {
        QFETCH(int, mode);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString folder = dir.filePath("lanetimer");
        QVERIFY(QDir().mkpath(folder));
        // Set explicitly because the mode mkpath gives depends on the umask.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
        const QString path = OutputFolder(folder).createFile("a.html");
        QCOMPARE(path, folder + "/a.html");
        QCOMPARE(modeOf(folder), expected);
    }

    // Another user made the folder first (as anyone could in a shared place): nothing goes there.
    void folderOfAnotherUserIsRefused()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("lanetimer");
        QVERIFY(QDir().mkpath(folder));
        // Open to everyone, so the refusal has to come from the owner and not from missing
        // permissions.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0) {
            QSKIP("only root can hand a folder to another user");
        }
        QString error;
        QCOMPARE(OutputFolder(folder).createFile("a.html", nullptr, &error), QString());
        // Both texts come from the system's error table, so the comparison does not depend on the
        // language.
        QCOMPARE(error, qt_error_string(EACCES));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void unusableFolderOrName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("a file in the folder's place") << "file"
                                                      << "a.html";
        // From the lanetimer folder this name leads to a.html in the temporary folder itself,
        // where the last check of the test looks.
        QTest::newRow("name with a folder") << "lanetimer"
                                            << "../a.html";
        QTest::newRow("empty name") << "lanetimer"
                                    << "";
    }
    void unusableFolderOrName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QTemporaryDir dir;
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString error;
        QCOMPARE(OutputFolder(dir.filePath(folder)).createFile(name, nullptr, &error), QString());
        // The rows fail for different reasons, so only the presence of a text is required.
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("a.html")));
    }

    void writtenMessage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("expected");
        const QString path = "/home/a/Dokumente/lanetimer/x.xlsx";
        QTest::newRow("shown") << path << true << "Gespeichert: /home/a/Dokumente/lanetimer/x.xlsx";
        // Built from the home folder of whoever runs the test; that leading part is expected to
        // shrink to "~".
        QTest::newRow("in the home folder, shorter")
            << QDir::homePath() + "/Dokumente/lanetimer/x.xlsx" << true
            << "Gespeichert: ~/Dokumente/lanetimer/x.xlsx";
        QTest::newRow("no application") << path << false
                                        << "Keine Anwendung zum Öffnen. Gespeichert: "
                                           "/home/a/Dokumente/lanetimer/x.xlsx";
    }
    void writtenMessage()
    {
        QFETCH(QString, path);
        QFETCH(bool, opened);
        QFETCH(QString, expected);
        QCOMPARE(OutputWrittenMessage(path, opened), expected);
    }

    void notCreatedMessage()
    {
        QCOMPARE(OutputNotCreatedMessage("/home/a/Dokumente/lanetimer", "Permission denied"),
            QStringLiteral("Nicht gespeichert in /home/a/Dokumente/lanetimer: Permission denied"));
    }
};

// Needs no display, since this main function creates only a QCoreApplication. The moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestOutputFolder)
#include "tst_outputfolder.moc"
