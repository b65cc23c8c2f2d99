#include "app/archivewindow.h"
#include "app/mainwindow.h"
#include "app/passwordprompt.h"
#include "commands/protocolcommands.h"
#include "core/fakes.h"
#include "app/archivemodel.h"
#include "history/historyrecorder.h"
#include "protocol/protocoltable.h"
#include "serial/simulatedserialdevice.h"
#include "stats/carsource.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

std::unique_ptr<serial::SerialDevice> noDevice()
{
    auto d = std::make_unique<serial::SimulatedSerialDevice>();
    d->failOpenWith(2);
    return d;
}

// One run of the program, "installed" in a folder that outlives it.
struct Run
{
    FakeTicks ticks { 10000 };
    SettingsStore store;
    MainWindow form;

    explicit Run(const QTemporaryDir &dir)
        : store(dir.filePath(QStringLiteral("lanetimer.conf")),
            dir.filePath(QStringLiteral("lanetimer.key")))
        , form(&ticks, 10000,
              AppPaths::forProgramIn(dir.filePath(QStringLiteral("lanetimer")), {}, dir.path()),
              &store, noDevice)
    {
        form.waitForProtocol();
    }
    void car()
    {
        for (const char *name : { "B1", "Bno1", "B2", "B3" }) {
            QTest::mouseClick(
                form.findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
            ticks.advance(9000);
        }
    }
    void order() { QTest::mouseClick(form.findChild<QPushButton *>("B1"), Qt::LeftButton); }
    QStringList rows() const
    {
        QStringList list;
        const ProtocolTable &t = *form.station()->table();
        for (int r = 1; r < t.rowCountWithHeader(); ++r) {
            const ProtocolTable::Row cells = t.row(r);
            list << QStringList(cells.begin(), cells.end()).join('|');
        }
        return list;
    }
    QString status() const { return form.statusBar()->currentMessage(); }
};

void answerPrompt(PasswordPrompt *prompt, const QString &typed)
{
    QTimer::singleShot(0, prompt, [prompt, typed] {
        QTest::keyClicks(prompt->findChild<QLineEdit *>(QStringLiteral("ePass")), typed);
        QTest::mouseClick(prompt->findChild<QPushButton *>(QStringLiteral("bOK")), Qt::LeftButton);
    });
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void aRestartFindsEveryCar()
    {
        QTemporaryDir dir;
        QStringList before;
        {
            Run run(dir);
            run.car();
            run.car();
            run.order();
            before = run.rows();
            // No exit sequence: as after a crash, no backup was written.
            QCOMPARE(run.form.paths().historyFile, dir.filePath("lanetimer-Historie.sqlite"));
        }
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("lanetimer-Sicherungsdatei.txt"))));
        Run run(dir);
        QCOMPARE(run.rows(), before);
        QCOMPARE(run.form.station()->lane()->carsInLane(), 0);
        QCOMPARE(run.form.station()->lane()->carsTotal(), 3);
    }

    void statisticsCountArchivedAndCurrentCars()
    {
        QTemporaryDir dir;
        Run run(dir);
        for (int i = 0; i < 3; ++i) {
            run.car();
        }
        run.form.commands().startNewProtocol();
        run.car();
        run.car();
        const QDate today = QDate::currentDate();
        const std::vector<CarRecord> cars = run.form.station()->carSource()->cars(today, today);
        QCOMPARE(int(cars.size()), 5);
        QCOMPARE(int(std::count_if(cars.begin(), cars.end(),
                     [](const CarRecord &c) { return c.finished() && c.totalMs == 27000; })),
            5);
        // Nothing of the past where the history holds nothing.
        QCOMPARE(
            int(run.form.station()->carSource()->cars(today.addDays(-3), today.addDays(-1)).size()),
            0);
    }

    void newProtocolIsArchivedAndComesBack()
    {
        QTemporaryDir dir;
        Run run(dir);
        run.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&run.form));
        run.car();
        run.car();
        const QStringList old = run.rows();
        run.form.commands().startNewProtocol();
        QCOMPARE(run.status(), QStringLiteral("Protokoll mit 2 Fahrzeugen archiviert"));
        run.car();

        QTest::keyClick(&run.form, Qt::Key_F5);
        ArchiveWindow *archive = run.form.archiveWindow();
        QTRY_VERIFY(archive->isVisible());
        QAbstractItemModelTester tester(archive->list()->model());
        QCOMPARE(archive->list()->model()->rowCount(), 2);
        // Newest first: the current protocol, then the archived one.
        const QAbstractItemModel *list = archive->list()->model();
        QCOMPARE(list->index(1, ArchiveModel::ColCars).data().toInt(), 2);
        QCOMPARE(
            list->index(1, ArchiveModel::ColAverage).data().toString(), QStringLiteral("0:27"));
        QCOMPARE(list->index(1, ArchiveModel::ColShare).data().toString(), QStringLiteral("100 %"));
        archive->chooseRow(1);
        QCOMPARE(archive->rows()->rowCountWithHeader(), 3);
        QVERIFY(archive->reopenButton()->isEnabled());

        QTest::mouseClick(archive->reopenButton(), Qt::LeftButton);
        QCOMPARE(run.rows(), old);
        QCOMPARE(run.status(),
            QStringLiteral("Protokoll mit 1 Fahrzeug archiviert, Protokoll vom %1 wiederhergestellt")
                .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
        // The current one is not offered for a reopen.
        archive->chooseRow(0);
        QVERIFY(!archive->reopenButton()->isEnabled());
    }

    void reopenNeedsThePassword()
    {
        QTemporaryDir dir;
        Run run(dir);
        run.car();
        const qint64 first = run.form.station()->historyRecorder()->currentProtocol().id;
        run.form.commands().startNewProtocol();
        run.car();
        run.car();
        run.form.setSettingsPassword(QStringLiteral("Geheim"));
        answerPrompt(run.form.passwordPrompt(), QStringLiteral("falsch"));
        run.form.reopenProtocol(first);
        QCOMPARE(run.form.station()->table()->rowCountWithHeader(), 3);
        answerPrompt(run.form.passwordPrompt(), QStringLiteral("Geheim"));
        run.form.reopenProtocol(first);
        QCOMPARE(run.form.station()->table()->rowCountWithHeader(), 2);
    }

    void dailyProtocolIsAStoredSetting()
    {
        QTemporaryDir dir;
        {
            Run run(dir);
            run.form.show();
            QTest::keyClick(&run.form, Qt::Key_F5);
            QCheckBox *box = run.form.archiveWindow()->dailyProtocolBox();
            QVERIFY(!box->isChecked());
            box->click();
            QVERIFY(run.form.station()->dailyProtocolRule()->enabled());
            QVERIFY(run.form.close());
        }
        Run run(dir);
        QVERIFY(run.form.station()->dailyProtocolRule()->enabled());
    }

    void unreadableHistoryIsToldAndTimingGoesOn()
    {
        QTemporaryDir dir;
        QFile bad(dir.filePath(QStringLiteral("lanetimer-Historie.sqlite")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(8192, 'x'));
        bad.close();
        Run run(dir);
        QVERIFY2(run.status().startsWith(
                     QStringLiteral("Die Datei der Fahrzeughistorie ist keine Datenbank.")),
            qPrintable(run.status()));
        run.car();
        QCOMPARE(run.form.station()->lane()->finishedCars(), 1);
        QVERIFY(run.status().startsWith(QStringLiteral("Die Datei der Fahrzeughistorie")));
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
