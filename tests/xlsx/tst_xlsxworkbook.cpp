/*
 * Writes small workbooks into temporary folders and checks what comes out: the cells and title
 * read back with ReadWorkbook, the result of close(), and the files left on disk. Workbooks whose
 * end matters live in an inner block, so that their destructor has run before the checks that
 * follow it.
 */
#include "export/builtinengines.h"
#include "xlsx/xlsxworkbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

class TestXlsxWorkbook : public QObject
{
    Q_OBJECT

private slots:
    // Numbers are written as the file format wants them whatever the program's locale, and the
    // locale is the program's again once the workbook is gone.
    void cellsUnderAnyLocale_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<bool>("inOrder");
        QTest::newRow("C, rows in order") << QByteArray("C.UTF-8") << true;
        QTest::newRow("German, rows in order") << QByteArray("de_DE.UTF-8") << true;
        QTest::newRow("German, rows in any order") << QByteArray("de_DE.UTF-8") << false;
    }
    void cellsUnderAnyLocale()
    {
        QFETCH(QByteArray, locale);
        QFETCH(bool, inOrder);
        // The QByteArray copies the name, since the string setlocale() returns may be overwritten
        // by the next call. The decimal point below is copied for the same reason.
        const QByteArray previous = std::setlocale(LC_ALL, nullptr);
        // A missing locale fails the test instead of skipping it. A refused setlocale() changes
        // nothing, so there is nothing to restore on this way out.
        QVERIFY2(std::setlocale(LC_ALL, locale.constData()),
            "no locale de_DE.UTF-8 (scripts/deps.sh test generates it)");
        const QByteArray point = std::localeconv()->decimal_point;
        QTemporaryDir dir;
        const QString path = dir.filePath("book.xlsx");
        // Starts as a problem, so that only a successful close() can turn it into None.
        XlsxWorkbook::Problem closed = XlsxWorkbook::Problem::Create;
        {
            XlsxWorkbook book(
                path, inOrder ? XlsxWorkbook::Rows::InOrder : XlsxWorkbook::Rows::AnyOrder);
            QVERIFY(book.isOpen());
            book.setProperties("Titel", "Fenster", "Chronavik");
            XlsxSheet sheet = book.addSheet("Zahlen");
            const XlsxFormat percent = book.addFormat({ true, false, "0.0%" });
            sheet.setRowFormat(0, percent);
            sheet.writeText(0, 0, QStringLiteral("Süd"));
            sheet.writeNumber(0, 1, 0.8, percent);
            sheet.writeNumber(2, 0, -1234.5);
            closed = book.close();
        }
        const QByteArray pointAfter = std::localeconv()->decimal_point;
        // The locale is put back before the results are compared, because a failing QCOMPARE
        // returns from the function and would leave the locale set for later tests.
        std::setlocale(LC_ALL, previous.constData());
        QCOMPARE(closed, XlsxWorkbook::Problem::None);
        QCOMPARE(pointAfter, point);
        WorkbookContents contents;
        QVERIFY(ReadWorkbook(path, &contents));
        QCOMPARE(contents.title, QStringLiteral("Titel"));
        // The reader counts rows and columns from 1, the writer from 0: cell (2, 0) comes back as
        // (3, 1), and the unwritten row between is absent. The last field is false for text and
        // true for numbers. The percent format affects display only, so 0.8 stays 0.8.
        const QList<std::tuple<int, int, QString, bool>> expected { { 1, 1, "Süd", false },
            { 1, 2, "0.8", true }, { 3, 1, "-1234.5", true } };
        QCOMPARE(contents.cells, expected);
    }

    // A workbook given up before its close leaves nothing behind; one that cannot be written
    // says so in the library's words.
    void failures_data()
    {
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("folder");
        QTest::newRow("never closed") << false << QString();
        QTest::newRow("folder missing") << true << QStringLiteral("missing");
    }
    void failures()
    {
        QFETCH(bool, close);
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QString path = QDir(dir.filePath(folder)).filePath("book.xlsx");
        {
            XlsxWorkbook book(path, XlsxWorkbook::Rows::InOrder);
            XlsxSheet sheet = book.addSheet("Tabelle1");
            for (int row = 0; row < 3; ++row) {
                sheet.writeNumber(row, 0, row);
            }
            if (close) {
                QCOMPARE(book.close(), XlsxWorkbook::Problem::Write);
                QVERIFY(!book.closeError().isEmpty());
                // A second close() must repeat the first result, not report success or try again.
                QCOMPARE(book.close(), XlsxWorkbook::Problem::Write);
            }
        }
        QVERIFY(!QFile::exists(path));
        // An empty listing also rules out a leftover under another name and a "missing" folder
        // created on the way.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // Names the file format refuses make no sheet.
    void sheetNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "Statistik" << true;
        // 31 characters is the longest name allowed, so these two rows test both sides of the
        // limit.
        QTest::newRow("31 characters") << QString(31, 'x') << true;
        QTest::newRow("32 characters") << QString(32, 'x') << false;
        QTest::newRow("bracket") << "[Filiale]" << false;
        QTest::newRow("taken, other case") << "tabelle1" << false;
    }
    void sheetNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QTemporaryDir dir;
        XlsxWorkbook book(dir.filePath("book.xlsx"), XlsxWorkbook::Rows::AnyOrder);
        // This sheet must exist first: the "taken, other case" row relies on it, as names are
        // compared without regard to case. A refused name yields an invalid sheet.
        QVERIFY(book.addSheet("Tabelle1").isValid());
        QCOMPARE(book.addSheet(name).isValid(), valid);
    }
};

// No widgets are used, so a main without a GUI application is enough and the test needs no
// display.
QTEST_GUILESS_MAIN(TestXlsxWorkbook)
#include "tst_xlsxworkbook.moc"
