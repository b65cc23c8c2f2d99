/*
 * Tests what a start and an end of the program rely on: German texts and locale, the arithmetic of
 * fonts, columns, lane and window frames, the claims on data folder and backup file, and the end
 * by a signal. The layout tests pass sizes and screens as plain arguments, so they need no open
 * window. The lock tests hold one claim while asking for a second, then release the first and ask
 * again. The last test runs the real executable in a temporary folder and judges it by its exit
 * and the files it leaves. The translations are loaded first and stay in a member while the tests
 * run.
 */
#include "app/layoutrules.h"
#include "app/protocoldelegate.h"
#include "app/startup.h"
#include "app/storedsettings.h"
#include "unprivileged.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Held in a member, not a local, so that the object outlives this function and is there
        // for the dialogs built later.
        m_translations = std::make_unique<Translations>(QLocale(QLocale::German, QLocale::Germany));
        // Stops the whole class when Qt's own German texts are not found, instead of leaving a
        // puzzling mismatch in the dialog test.
        QVERIFY(m_translations->hasQtTexts());
    }

    void standardDialogsSpeakGerman()
    {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        QFileDialog dialog;
        // A native dialog has no Qt child widgets, so findChild() below would return null without
        // this option.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(),
            QStringLiteral("Datei&name:"));
    }

    void programLocale_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("name");
        // This row and the next both arrive as Qt's C locale, which names no language; these are
        // the inputs replaced by de_DE. A real language keeps its territory too, so Austrian
        // German stays de_AT.
        QTest::newRow("none configured (C)") << QLocale::c() << "de_DE";
        QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX")) << "de_DE";
        QTest::newRow("German is kept") << QLocale(QLocale::German, QLocale::Austria) << "de_AT";
        QTest::newRow("English is followed")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "en_US";
    }
    void programLocale()
    {
        QFETCH(QLocale, system);
        QFETCH(QString, name);
        QCOMPARE(ProgramLocale(system).name(), name);
    }

    // The clock panel's "short date, three blanks, short time" fits its panel in every locale.
    void clockTextFits_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("Finnish") << QLocale(QLocale::Finnish, QLocale::Finland);
        QTest::newRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt);
        QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan);
        QTest::newRow("Hungarian") << QLocale(QLocale::Hungarian, QLocale::Hungary);
    }
    void clockTextFits()
    {
        QFETCH(QLocale, locale);
        // Day, month, hour and minute all have two digits, also on a 12-hour clock (11:58), so
        // formats without leading zeros reach their full length as well.
        const QDateTime longest(QDate(2026, 12, 28), QTime(23, 58));
        const QString text = locale.toString(longest.date(), QLocale::ShortFormat)
            + QStringLiteral("   ") + locale.toString(longest.time(), QLocale::ShortFormat);
        QFont arial(QStringLiteral("Arial"));
        arial.setPixelSize(24);
        // Leaves 206 px for the text.
        const int room = 214 - 2 * 2 - 4;
        const QFont fitted = LayoutRules::FitFontToWidth(arial, text, room);
        // Measures again with the returned font, so the width is checked independently of how the
        // size was found.
        QVERIFY2(QFontMetrics(fitted).horizontalAdvance(text) <= room, qPrintable(text));
        // The fitted size stays from 6 to 24 px: fitting may shrink the font, but neither enlarges
        // it nor goes below 6.
        QVERIFY(fitted.pixelSize() <= 24);
        QVERIFY(fitted.pixelSize() >= 6);
    }

    void fitKeepsAFontThatFits()
    {
        QFont arial(QStringLiteral("Arial"));
        arial.setPixelSize(24);
        // A short text with room to spare must come back at exactly 24, so enlarging it to fill
        // the 200 px would fail as well.
        QCOMPARE(LayoutRules::FitFontToWidth(arial, QStringLiteral("00:00"), 200).pixelSize(), 24);
        QVERIFY(
            LayoutRules::FitFontToWidth(arial, QStringLiteral("15.12.26   07:01"), 100).pixelSize()
            < 24);
    }

    void columnWidths_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<bool>("spread");
        // With 0 there is no width to fill, so only the lower limits of the columns are checked.
        QTest::newRow("design width") << 0 << false;
        QTest::newRow("maximized") << 1600 << true;
    }
    void columnWidths()
    {
        QFETCH(int, available);
        QFETCH(bool, spread);
        // These add up to 438 px, so the maximized row has well over 1,000 px to share out.
        const QVector<int> design { 36, 84, 84, 84, 50, 50, 50 };
        const QStringList headers { "Nr.", "Start", "Erreichen", "Verlassen", "Zeit 1", "Zeit 2",
            "Gesamtzeit" };
        QFont bold(QStringLiteral("MS Sans Serif"));
        bold.setPixelSize(16);
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const QVector<int> widths
            = LayoutRules::ColumnWidths(design, headers, metrics, 8, available);
        int sum = 0;
        for (int c = 0; c < design.size(); ++c) {
            QVERIFY(widths[c] >= design[c]);
            // A column has two lower limits, its design width and its header plus 8 px. A header
            // of 60 px, for example, needs 68 even where the design says 50.
            QVERIFY2(
                widths[c] >= metrics.horizontalAdvance(headers[c]) + 8, qPrintable(headers[c]));
            sum += widths[c];
        }
        if (spread) {
            // The sum must be exact: pixels lost in rounding the shares would leave a gap at the
            // right edge.
            QCOMPARE(sum, available);
            // Shared in proportion: the clock-time columns stay wider than the number column.
            QVERIFY(widths[1] > widths[0]);
        }
    }

    void laneFollowsTheWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("queueWidth");
        QTest::addColumn<int>("stripWidth");
        QTest::addColumn<int>("startLed");
        // Queue and strip fill the window together: 256 + 544 = 800.
        QTest::newRow("design") << 800 << 256 << 544 << 472;
        // In proportion, 700 would give a queue of 224; widths below the design are treated as 800
        // instead.
        QTest::newRow("minimum is the design") << 700 << 256 << 544 << 472;
        // Everything doubles, and the LED keeps its share of the strip: 472 * 1088 / 544 = 944.
        QTest::newRow("twice as wide") << 1600 << 512 << 1088 << 944;
    }
    void laneFollowsTheWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, queueWidth);
        QFETCH(int, stripWidth);
        QFETCH(int, startLed);
        QCOMPARE(LayoutRules::QueuePanelWidth(windowWidth), queueWidth);
        QCOMPARE(LayoutRules::LaneStripX(472, stripWidth), startLed);
        // The car at the window keeps its place beside the finish LED.
        QCOMPARE(LayoutRules::LaneStripX(8, stripWidth) <= LayoutRules::LaneStripX(50, stripWidth),
            true);
    }

    void selectedRowKeepsItsColour_data()
    {
        QTest::addColumn<QVariant>("foreground");
        QTest::addColumn<bool>("kept");
        QTest::newRow("row over the target") << QVariant(QBrush(QColor(255, 0, 0))) << true;
        // An empty QVariant stands for a cell without a colour of its own; the palette must then
        // come back with its white text and dark blue selection.
        QTest::newRow("plain row") << QVariant() << false;
    }
    void selectedRowKeepsItsColour()
    {
        QFETCH(QVariant, foreground);
        QFETCH(bool, kept);
        QPalette palette;
        palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        const QPalette selected = SelectedCellPalette(palette, foreground);
        QCOMPARE(selected.color(QPalette::Active, QPalette::HighlightedText),
            kept ? QColor(255, 0, 0) : QColor(Qt::white));
        // The inactive group is used when the window loses the focus, and the row must not change
        // colour then.
        QCOMPARE(selected.color(QPalette::Inactive, QPalette::HighlightedText),
            kept ? QColor(255, 0, 0) : QColor(Qt::white));
        // Red on the selection stays readable: the selection is lightened under it.
        QCOMPARE(
            selected.color(QPalette::Highlight), kept ? QColor(191, 191, 223) : QColor(0, 0, 128));
    }

    // QMargins takes left, top, right, bottom. Only left and top move the client area, 113 + 4 =
    // 117 and 256 + 24 = 280; its size stays as given.
    void frameGoesToTheAnchor()
    {
        // A title bar of 24 px and borders of 4: the client area goes below and right of them.
        QCOMPARE(LayoutRules::ClientGeometryForFrameAt(
                     QPoint(113, 256), QSize(200, 180), QMargins(4, 24, 4, 4)),
            QRect(117, 280, 200, 180));
        QCOMPARE(LayoutRules::ClientGeometryForFrameAt(QPoint(5, 6), QSize(10, 10), QMargins()),
            QRect(5, 6, 10, 10));
    }

    void windowBesideTheMainWindow_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("placed");
        const QSize minimum(300, 200);
        // The right side is tried first: 800 + 640 = 1440 fits into the screen's 1500.
        QTest::newRow("right of it")
            << QRect(0, 0, 800, 600) << QSize(640, 560) << QRect(800, 0, 640, 560);
        // The anchor ends at 700 + 800 = 1500, so nothing is left on the right, and the window
        // goes to 700 - 640 = 60.
        QTest::newRow("left of it, none to the right")
            << QRect(700, 100, 800, 600) << QSize(640, 560) << QRect(60, 100, 640, 560);
        // Right would end at 1892 and left would start at -508, so the window takes the anchor's
        // own corner, where 1092 x 753 is still on the screen.
        QTest::newRow("over it, no room beside, kept on the screen")
            << QRect(292, 153, 800, 600) << QSize(800, 600) << QRect(292, 153, 800, 600);
        QTest::newRow("wider than the screen: shrunk, on it")
            << QRect(300, 300, 800, 600) << QSize(2000, 520) << QRect(0, 300, 1500, 520);
        // The height is cut from 1000 to 900, which then leaves only y = 0, while x is still the
        // anchor's right side, 100 + 400 = 500.
        QTest::newRow("taller than the screen: shrunk, on it")
            << QRect(100, 100, 400, 300) << QSize(640, 1000) << QRect(500, 0, 640, 900);
        QTest::newRow("never below its minimum")
            << QRect(0, 0, 800, 600) << QSize(100, 100) << QRect(800, 0, 300, 200);
    }
    void windowBesideTheMainWindow()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, size);
        QFETCH(QRect, placed);
        // The expected rectangles in the data rows are worked out for this screen and the minimum
        // of 300 x 200 below; changing either means recalculating them.
        const QRect screen(0, 0, 1500, 900);
        QCOMPARE(LayoutRules::FrameBeside(size, QSize(300, 200), anchor, screen), placed);
    }

    void windowOnTheScreen_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        // The design's first start on a screen of 800 x 600, less a panel of 30 px at the bottom.
        QTest::newRow("design bounds on a small screen")
            << QRect(292, 153, 800, 600) << QSize(800, 500) << QRect(0, 0, 800, 570);
        QTest::newRow("on the screen already")
            << QRect(10, 20, 700, 500) << QSize(300, 200) << QRect(10, 20, 700, 500);
        QTest::newRow("left of the screen")
            << QRect(-300, 20, 700, 500) << QSize(300, 200) << QRect(0, 20, 700, 500);
        // Moved up without shrinking: 570 - 500 = 70.
        QTest::newRow("below the screen")
            << QRect(50, 900, 700, 500) << QSize(300, 200) << QRect(50, 70, 700, 500);
        // Wider than the screen at its minimum: the title bar stays on it, the right edge goes.
        QTest::newRow("screen narrower than the minimum")
            << QRect(-40, -40, 900, 400) << QSize(820, 300) << QRect(0, 0, 820, 400);
    }
    void windowOnTheScreen()
    {
        QFETCH(QRect, frame);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        QCOMPARE(LayoutRules::FitFrameOnScreen(frame, minimum, QRect(0, 0, 800, 570)), fitted);
    }

    void oneCopyPerDataFolder()
    {
        using State = InstanceLock::State;
        QTemporaryDir dir;
        // The folder does not exist yet, so taking the lock has to create it. The result is kept
        // in a variable because the lock lasts as long as its file object.
        InstanceLock first = LockSingleInstance(dir.filePath(QStringLiteral("data")));
        QCOMPARE(first.state, State::Locked);
        // The lock is the user's alone.
        QCOMPARE(QFile::permissions(dir.filePath(QStringLiteral("data/lanetimer.lock")))
                & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(LockSingleInstance(dir.filePath(QStringLiteral("data"))).state, State::HeldByAnother);
        // Another user's data folder is another lock.
        QCOMPARE(LockSingleInstance(dir.filePath(QStringLiteral("other"))).state, State::Locked);
        // Gives up the lock, after which the same folder can be locked again.
        first.file.reset();
        QCOMPARE(LockSingleInstance(dir.filePath(QStringLiteral("data"))).state, State::Locked);
        QVERIFY(SecondInstanceMessage().contains(QStringLiteral("läuft bereits")));
    }

    // Two copies from one program folder (two users, two computers) never write one backup:
    // the second keeps its own in its user's data folder while the first holds the claim.
    void oneBackupPerCopy()
    {
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("Lanetimer-Sicherungsdatei.txt"));
        const QString userA = dir.filePath(QStringLiteral("a"));
        const QString userB = dir.filePath(QStringLiteral("b"));
        // Not const, because its lock is given up further down to free the shared file.
        BackupClaim first = ClaimBackup(shared, userA);
        QCOMPARE(first.backupFile, shared);
        QVERIFY(first.message.isEmpty());
        const BackupClaim second = ClaimBackup(shared, userB);
        // The fallback keeps the file name and changes only the folder.
        QCOMPARE(second.backupFile, QDir(userB).filePath(QStringLiteral("Lanetimer-Sicherungsdatei.txt")));
        // The user has to learn where the backup went, so the message must contain the full path,
        // written with the platform's separators.
        QVERIFY(second.message.contains(QDir::toNativeSeparators(second.backupFile)));
        // Once the first claim ends, the same second user gets the shared file and no longer the
        // fallback.
        first.lock.reset();
        QCOMPARE(ClaimBackup(shared, userB).backupFile, shared);
        // A backup in the user's own folder needs no claim.
        const QString own = QDir(userA).filePath(QStringLiteral("Lanetimer-Sicherungsdatei.txt"));
        QCOMPARE(ClaimBackup(own, userA).backupFile, own);
    }

    // A lock that cannot be written is no second copy: the program runs and says why.
    void lockInAFolderThatCannotBeWritten()
    {
        QTemporaryDir dir;
        // The lambda returns 0 or 1 because the Qt Test macros leave a function with a plain
        // return, which does not fit one that yields an int. The outcome is compared outside.
        const int result = WithReadOnlyFolder(dir.path(), [&dir] {
            const InstanceLock lock = LockSingleInstance(dir.path());
            const QString message = LockFailedMessage(lock.reason);
            // Failed must be distinct from HeldByAnother: there is no lock object, and the message
            // names the folder without claiming that another copy is running.
            return lock.state == InstanceLock::State::Failed && !lock.file
                    && message.contains(QDir::toNativeSeparators(dir.path()))
                    && !message.contains(QStringLiteral("läuft bereits"))
                ? 0
                : 1;
        });
        QCOMPARE(result, 0);
    }

    // The program ended by the system writes its backup and settings as a close does, without
    // waiting for a password.
    void terminationClosesLikeTheWindow_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void terminationClosesLikeTheWindow()
    {
        QFETCH(int, signalNumber);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("lanetimer"));
        // Run from a copy, so that the backup expected beside the program lands in the temporary
        // folder.
        QVERIFY(QFile::copy(QStringLiteral(LANETIMER_EXE), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        const QString conf = dir.filePath(QStringLiteral("config/Chronavik/lanetimer.conf"));
        {
            // No port, and a password that a close by the user would ask for.
            SettingsStore store(
                conf, dir.filePath(QStringLiteral("config/Chronavik/lanetimer.key")));
            StoredSettings s;
            s.port = 0;
            s.limitTime = 170000;
            s.password = QStringLiteral("Geheim");
            QVERIFY(store.write(s));
        }
        // Remembered to prove later that the exit wrote the settings, since an unchanged LimitTime
        // alone would also be found if nothing had been written.
        const QString sealedBefore
            = QSettings(conf, QSettings::IniFormat).value(QStringLiteral("Xren")).toString();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Runs without a display. The two XDG folders below lead the child to the settings
        // prepared above and keep it away from those of the user running the tests.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        process.start(program, {});
        QVERIFY(process.waitForStarted());
        const QString lock
            = dir.filePath(QStringLiteral("data/Chronavik/lanetimer/lanetimer.lock"));
        // waitForStarted() only tells that the process exists. The lock file shows from outside
        // that the program has reached its own start-up, so the signal is not sent before that;
        // the limit is 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 60000);
        ::kill(pid_t(process.processId()), signalNumber);
        QVERIFY(process.waitForFinished(60000));
        // A process ended by the signal's default action would be reported as CrashExit.
        // NormalExit with code 0 shows that the program finished by itself.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("lanetimer-Sicherungsdatei.txt"))));
        // Opened after the process has ended, so it reads what the exit left in the file.
        const QSettings written(conf, QSettings::IniFormat);
        // Sealed afresh (a new nonce) by the exit's writing of every value.
        QVERIFY(written.value(QStringLiteral("Xren")).toString() != sealedBefore);
        QCOMPARE(written.value(QStringLiteral("LimitTime")).toInt(), 170000);
        // The lock must be gone after the exit, so a leftover file fails the test.
        QVERIFY(!QFile::exists(lock));
    }

private:
    std::unique_ptr<Translations> m_translations;
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
