/*
 * Tests which language the program picks for a system locale and that its windows then speak it,
 * while protocol and report words stay German. A Translations object is made first and the windows
 * after it, and their texts are compared with a row of expected words for that language. The last
 * test makes no Translations object and checks that the windows' untranslated words equal those of
 * the tables and reports, which are worded separately.
 */
#include "app/apppaths.h"
#include "app/archivemodel.h"
#include "app/headerlabels.h"
#include "app/mainwindow.h"
#include "app/rankingwindow.h"
#include "app/removalreasondialog.h"
#include "app/settingsdialog.h"
#include "app/startup.h"
#include "app/statisticswindow.h"
#include "app/storedsettings.h"
#include "core/configrules.h"
#include "core/fakes.h"
#include "serial/simulatedserialdevice.h"
#include "stats/figurestable.h"
#include "stats/rankingtable.h"
#include "stats/statistics.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Sends the standard paths to Qt's test locations, so a run does not touch the user's own
    // settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Any English locale gives English, whatever the country. All others here give German,
    // including the C locale and a language without a translation, such as French.
    void languageFollowsTheSystem_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("language");
        QTest::newRow("English, United States") << QLocale(QStringLiteral("en_US")) << "en";
        QTest::newRow("English, United Kingdom") << QLocale(QStringLiteral("en_GB")) << "en";
        QTest::newRow("German") << QLocale(QStringLiteral("de_DE")) << "de";
        QTest::newRow("German, Switzerland") << QLocale(QStringLiteral("de_CH")) << "de";
        QTest::newRow("none configured (C)") << QLocale::c() << "de";
        QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX")) << "de";
        QTest::newRow("no translation (French)") << QLocale(QStringLiteral("fr_FR")) << "de";
    }
    void languageFollowsTheSystem()
    {
        QFETCH(QLocale, system);
        QFETCH(QString, language);
        QCOMPARE(ProgramLanguage(system), language);
        const Translations translations(system);
        QCOMPARE(translations.language(), language);
        // German needs this check too: the source texts are German, but Qt's own, such as those of
        // standard buttons, are English and have to be loaded.
        QVERIFY(translations.hasQtTexts());
    }

    // The main window, its settings dialog, a standard dialog button (Qt's own texts) and a text
    // from a table of texts; the reports' words stay German in every language.
    void windowsSpeakTheLanguage_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("orderTip");
        QTest::addColumn<QString>("saveTip");
        QTest::addColumn<QString>("settingsTitle");
        QTest::addColumn<QString>("settingsCancel");
        QTest::addColumn<QString>("standardCancel");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("friday");
        QTest::addColumn<QString>("figuresCars");
        QTest::addColumn<QString>("noPort");
        QTest::addColumn<QString>("gridTotal");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("overall");
        QTest::addColumn<QString>("hour");
        // Spreads a list over the columns after "system". The list must hold 14 texts in the order
        // of the addColumn() calls, since they are matched by position alone.
        const auto row = [](const char *name, const QLocale &system, const QStringList &t) {
            QTest::newRow(name) << system << t[0] << t[1] << t[2] << t[3] << t[4] << t[5] << t[6]
                                << t[7] << t[8] << t[9] << t[10] << t[11] << t[12] << t[13];
        };
        const QStringList english { "Vandrello Restaurant (Service Times) 1.1", "Order",
            "Save log as...", "Settings", "Cancel", "Cancel", "Test vehicle", "Friday", "Cars",
            "None", "Total time", "(current)", "Total", "06:00–07:00" };
        const QStringList german { "Vandrello Restaurant (Bedienungszeiten) 1.1", "Bestellung",
            "Protokoll speichern unter...", "Einstellungen", "Abbrechen", "Abbrechen",
            "Testfahrzeug", "Freitag", "Fahrzeuge", "Keine", "Gesamtzeit", "(aktuell)", "Gesamt",
            "06–07 Uhr" };
        row("English", QLocale(QStringLiteral("en_US")), english);
        row("German", QLocale(QStringLiteral("de_DE")), german);
        row("none configured (C)", QLocale::c(), german);
    }
    void windowsSpeakTheLanguage()
    {
        QFETCH(QLocale, system);
        // Made before any window, so that texts set while a window is being built are already
        // translated, and destroyed after the windows.
        const Translations translations(system);
        QTemporaryDir dir;
        FakeTicks ticks;
        SettingsStore store(dir.filePath(QStringLiteral("lanetimer.conf")),
            dir.filePath(QStringLiteral("lanetimer.key")));
        // The device made here fails to open, so the window runs without a serial port.
        MainWindow window(&ticks, 0,
            AppPaths::forProgramIn(dir.filePath(QStringLiteral("lanetimer")), {}, dir.path()),
            &store, [] {
                auto device = std::make_unique<serial::SimulatedSerialDevice>();
                device->failOpenWith(2);
                return device;
            });
        window.waitForProtocol();

        // QTEST compares with the named column of the current row, so the same checks serve each
        // language.
        QTEST(window.windowTitle(), "title");
        QTEST(window.findChild<QPushButton *>(QStringLiteral("B1"))->toolTip(), "orderTip");
        QTEST(window.findChild<QToolButton *>(QStringLiteral("sbSave"))->toolTip(), "saveTip");
        QTEST(window.settingsDialog()->windowTitle(), "settingsTitle");
        QTEST(
            window.settingsDialog()->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->text(),
            "settingsCancel");
        const QString noPort = window.settingsDialog()->portBox()->itemText(0);
        QTEST(noPort, "noPort");
        // The entry for no port is a translated word, yet it must still be read as port 0, whether
        // it says "None" or "Keine".
        QCOMPARE(ConfigRules::PortNumberFromEntry(noPort), 0);
        const QDialogButtonBox standard(QDialogButtonBox::Cancel);
        QTEST(standard.button(QDialogButtonBox::Cancel)->text(), "standardCancel");
        QTEST(RemovalReasonDialog::reasonText(RemovalReason::TestVehicle), "reason");
        // The same reason in the reports' wording, which must be German in the English run as
        // well.
        QCOMPARE(Statistics::RemovalReasonText(RemovalReason::TestVehicle),
            QStringLiteral("Testfahrzeug"));
        // Days are counted from Monday as 1, so 5 is Friday.
        QTEST(TextLocale().dayName(5), "friday");
        QTEST(StatisticsWindow::FigureTitles()[FiguresTable::ColCars], "figuresCars");
        // The grid titles its columns in the language; the protocol below keeps the file's.
        const auto *grid = window.findChild<QTableView *>(QStringLiteral("SortGrid1"));
        QTEST(grid->model()->headerData(ProtocolTable::ColTotal, Qt::Horizontal).toString(),
            "gridTotal");
        // The same column as in the grid above: in the English run the grid says "Total time" and
        // the table behind it "Gesamtzeit".
        QCOMPARE(window.station()->table()->headerData(ProtocolTable::ColTotal, Qt::Horizontal),
            QVariant(QStringLiteral("Gesamtzeit")));
        // Only the day is filled in; the other fields keep their defaults, and such a summary is
        // marked as the current one.
        ProtocolSummary current;
        current.protocol.day = QDate(2026, 12, 18);
        // The first 11 characters are cut off, so only the mark after them is compared.
        QTEST(ArchiveModel::dayText(current).mid(11), "current");
        QTEST(StatisticsWindow::RowTitle(FiguresTable::RowKind::Overall, {}), "overall");
        // The value of an hour row is the hour it starts with: 6 gives "06:00–07:00" or "06–07
        // Uhr".
        QTEST(StatisticsWindow::RowTitle(FiguresTable::RowKind::Hour, 6), "hour");
    }

    // The windows word what the tables and reports below them name in German: untranslated,
    // the words are the same.
    void windowWordsAreTheModelsInGerman()
    {
        // There is no Translations object in this test, so the windows return their source texts.
        const FiguresTable figures;
        const QStringList figureTitles = StatisticsWindow::FigureTitles();
        for (int c = 0; c < FiguresTable::ColumnCount; ++c) {
            QCOMPARE(figureTitles[c], figures.headerData(c, Qt::Horizontal).toString());
        }
        const RankingTable ranking(QStringLiteral("Filiale"));
        const QStringList rankingTitles = RankingWindow::RankingTitles();
        for (int c = 0; c < RankingTable::ColumnCount; ++c) {
            // The name column is passed over because the table is handed its own word, "Filiale",
            // when it is built.
            if (c != RankingTable::ColName) {
                QCOMPARE(rankingTitles[c], ranking.headerData(c, Qt::Horizontal).toString());
            }
        }
        QCOMPARE(ProtocolColumnTitles(),
            QStringList(ProtocolTable::headerTexts().begin(), ProtocolTable::headerTexts().end()));
        // The statistics' row titles: the whole, an hour and a day as the table words them.
        FiguresTable rows;
        Statistics::Summary summary;
        // Two hours with a car and two days, so that rows of both kinds appear beside the whole.
        summary.hours[6].finishedCars = 1;
        summary.hours[7].finishedCars = 1;
        summary.days = { { QDate(2026, 12, 17), {} }, { QDate(2026, 12, 18), {} } };
        rows.setSummary(summary, Dayparts::Defaults());
        int titled = 0;
        // Kind and value are read from the row header's own roles, and RowTitle() has to make from
        // them the same words that the table shows.
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString title = StatisticsWindow::RowTitle(
                FiguresTable::RowKind(
                    rows.headerData(r, Qt::Vertical, FiguresTable::RowKindRole).toInt()),
                rows.headerData(r, Qt::Vertical, FiguresTable::RowValueRole));
            // A null title means that the window has no words of its own for that kind of row, so
            // there is nothing to compare.
            if (!title.isNull()) {
                QCOMPARE(title, rows.headerData(r, Qt::Vertical).toString());
                ++titled;
            }
        }
        // The whole, two hours and two days. Without this count the loop would also pass if no row
        // had been given a title.
        QCOMPARE(titled, 1 + 2 + 2);
        for (Statistics::Measure m : Statistics::kMeasures) {
            QCOMPARE(StatisticsWindow::MeasureText(m), Statistics::MeasureName(m));
        }
        // The reasons are listed by hand, so a new one is not compared until it is added here.
        for (RemovalReason r : { RemovalReason::Mismeasured, RemovalReason::TestVehicle,
                 RemovalReason::Duplicate, RemovalReason::Other }) {
            QCOMPARE(RemovalReasonDialog::reasonText(r), Statistics::RemovalReasonText(r));
        }
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
