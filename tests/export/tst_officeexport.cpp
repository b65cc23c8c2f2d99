/*
 * Checks the export of a protocol to a word processor and a spreadsheet, once as calls and once as
 * files. A fake automation server logs the calls in order and can refuse one, which shows how an
 * export ends after a refusal. The built-in engines take the same export functions and write real
 * files, which the tests read back by digest, with the workbook reader or through LibreOffice
 * where it is installed. They pass the path of a shown file to a callback, and the tests find the
 * file by it. The target time is 2:30, given as 150000 ms.
 */
#include "core/figurerules.h"
#include "export/builtinengines.h"
#include "export/officeexport.h"
#include "export/workbookdigest.h"
#include "stats/carsource.h"
#include "stats/dayparts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <clocale>

#include <sys/stat.h>

namespace {

// Records every call as "object.member kind args"; can refuse the n-th call.
struct Recorder
{
    QStringList log;
    // Counted from 1 over all objects that share the recorder; -1 matches no call, so nothing is
    // refused.
    int failAt = -1;
};

// Stands in for any object of the automation tree. Each call answers with a new fake named after
// the member just called and sharing the same recorder, so a chain reads in the log as
// "Sheets.Range get(...)" followed by "Range.Value put(...)".
class FakeObject final : public AutomationObject
{
public:
    FakeObject(QString name, std::shared_ptr<Recorder> recorder)
        : m_name(std::move(name))
        , m_recorder(std::move(recorder))
    {
    }

    QVariant invoke(const QString &member, CallKind kind, const QList<AutomationArg> &args) override
    {
        // Indexed by the value of CallKind, so the order of these words has to follow the order of
        // its enumerators.
        static const char *const kinds[] = { "method", "method-or-get", "get", "put" };
        QStringList shown;
        for (const AutomationArg &a : args) {
            // A named argument is logged as "name=value", and a trailing "&" marks one passed by
            // reference, as in "method(3&, 1)".
            shown << (a.name.isEmpty() ? QString() : a.name + "=") + shownValue(a.value)
                    + (a.byRef ? "&" : "");
        }
        m_recorder->log << QStringLiteral("%1.%2 %3(%4)")
                               .arg(m_name, member, kinds[int(kind)], shown.join(", "));
        // The call is logged before it is refused, so the refused call is the n-th entry and
        // whatever follows it in the log is the export's reaction.
        if (m_recorder->log.size() == m_recorder->failAt) {
            throw AutomationError("refused");
        }
        return QVariant::fromValue(AutomationRef(std::make_shared<FakeObject>(member, m_recorder)));
    }

private:
    // A list as "[a, b]", its numbers typed ("0.5d" a double, "-" nothing), texts in quotes.
    static QString shownValue(const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::QString:
            // A text with a line break, such as the whole report given to Word, is logged as a
            // placeholder; its content has a test of its own.
            return value.toString().contains('\n') ? "<text>" : '"' + value.toString() + '"';
        case QMetaType::Bool:
            return value.toBool() ? "true" : "false";
        case QMetaType::Double:
            // Seventeen significant digits tell any two doubles apart, and the "d" tells the
            // double 1 from the integer 1, which falls through to the plain text at the end.
            return QString::number(value.toDouble(), 'g', 17) + 'd';
        case QMetaType::UnknownType:
            return "-";
        case QMetaType::QVariantList: {
            QStringList items;
            for (const QVariant &item : value.toList()) {
                items << shownValue(item);
            }
            return '[' + items.join(", ") + ']';
        }
        default:
            break;
        }
        // An empty reference does not count as an object here and falls through to the later
        // cases.
        if (value.canConvert<AutomationRef>() && value.value<AutomationRef>()) {
            return "<obj>";
        }
        if (value.canConvert<CellBlock>()) {
            // Only the number of rows is logged, not the cells: a block of two cars with their
            // header reads "<block 3>".
            return QStringLiteral("<block %1>").arg(value.value<CellBlock>().rows());
        }
        return value.toString();
    }

    QString m_name;
    std::shared_ptr<Recorder> m_recorder;
};

// Says that every program is available and hands out fakes that write to one recorder. A test sets
// failAt on that recorder before the export and reads the log after it.
class FakeServer final : public AutomationServer
{
public:
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    bool isAvailable(const QString &) const override { return true; }
    AutomationRef create(const QString &progId) override
    {
        return std::make_shared<FakeObject>(progId == "Word.Basic" ? "Word" : "XL", recorder);
    }
};

// Builds a protocol of the given number of cars with fixed times that differ per car only in
// number, start and total. Car 3, for example, starts at 14:03:23 and has the total 1:13. No
// target is set here.
ProtocolTable *table(QObject *parent, int cars)
{
    auto *t = new ProtocolTable(parent);
    t->setUpHeader();
    t->setRowCountWithHeader(cars + 1);
    for (int r = 1; r <= cars; ++r) {
        const QStringList cells { QString::number(r), "14:03:2" + QString::number(r % 10),
            "14:04:10", "14:05:02", "0:43", "0:52", "1:" + QString::number(10 + r) };
        for (int c = 0; c < 7; ++c) {
            t->setCell(c, r, cells[c]);
        }
    }
    return t;
}

// LibreOffice, as a user would open the file, converted to text.
QString convertWithOffice(const QString &file, const QString &format, const QString &outDir)
{
    // Returns the converted text, an empty string where LibreOffice is not installed, and "<no
    // output>" when the expected file is not there, so a failed conversion shows up as a wrong
    // text in the caller's comparison.
    const QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty()) {
        return QString();
    }
    // One profile for the whole run: making it is most of a conversion's time. The
    // conversions run one after the other, so they never share it at once.
    static QTemporaryDir profile;
    QProcess p;
    p.start(office,
        { "--headless", "--norestore", "-env:UserInstallation=file://" + profile.path(),
            "--convert-to", format, "--outdir", outDir, file });
    p.waitForFinished(180000);
    // The output keeps the base name and takes its ending from the part of the format before the
    // colon: 2005-06-19.doc converted with "txt:Text" becomes 2005-06-19.txt.
    const QString converted = QDir(outDir).filePath(
        QFileInfo(file).completeBaseName() + "." + format.section(':', 0, 0));
    QFile f(converted);
    // It exits 0 also when it failed: only the file tells.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                       : QStringLiteral("<no output>");
}

// The protocol of the given cars, each "start total" ("11:10:00 1:40"); the target is 2:30.
ProtocolTable *protocolOf(QObject *parent, const QStringList &cars)
{
    auto *t = new ProtocolTable(parent);
    t->setUpHeader();
    t->setTargetCaption(QStringLiteral("2:30"));
    t->setRowCountWithHeader(int(cars.size()) + 1);
    for (int r = 1; r <= cars.size(); ++r) {
        // Each entry must have exactly one space between start and total, as both parts are read
        // without a check. The four columns between them stay empty.
        const QStringList parts = cars[r - 1].split(' ');
        const QStringList cells { QString::number(r), parts[0], "", "", "", "", parts[1] };
        for (int c = 0; c < 7; ++c) {
            t->setCell(c, r, cells[c]);
        }
    }
    return t;
}

// The same, each car timed by the lane on the given business day; none for a file's row.
ProtocolTable *protocolOf(QObject *parent, const QStringList &cars, const QList<QDate> &days)
{
    ProtocolTable *t = protocolOf(parent, cars);
    // Runs over the days, not the cars: an empty list leaves all rows as plain texts, and there
    // must not be more days than cars.
    for (int r = 0; r < days.size(); ++r) {
        if (days[r].isValid()) {
            CarValues car;
            car.state = CarState::Served;
            car.businessDay = days[r];
            // The duration is read back from the cell, so the timed car and the text in its row
            // cannot drift apart. The target of 150000 ms is the 2:30 of the caption.
            car.totalMs = FigureRules::DurationFromText(t->cell(ProtocolTable::ColTotal, r + 1));
            car.targetMs = 150000;
            t->setCar(r + 1, car);
        }
    }
    return t;
}

// A file's row and three cars over two business days: every block the figures' sheet has.
ProtocolTable *twoDays(QObject *parent)
{
    const QDate first(2026, 12, 13);
    // Listed in the order of the rows: the first car has no day, two fall on the evening of the
    // 13th and one on the noon of the 14th. The car at 23:50 still belongs to the first day.
    return protocolOf(parent,
        { "09:00:00 2:40", "22:10:00 2:00", "23:50:00 3:00", "12:00:00 1:40" },
        { QDate(), first, first, first.addDays(1) });
}

// The export of the protocol with its figures, as the program reads them: a file's rows, which
// name no day, belong to none.
ExcelExportInputs withFigures(const ProtocolTable &t, const QString &templatePath)
{
    ExcelExportInputs in { templatePath, "2005-06-19", "Fenster" };
    // The invalid date is the day given to rows that name none of their own. Summary and day
    // blocks are then computed from the same times with the same dayparts and target, so their
    // totals agree.
    const std::vector<CarTimes> times = TimesFromProtocol(t, QDate());
    in.statistics = Statistics::Summarize(times, Dayparts::Defaults(), 150000);
    in.days = Statistics::SummarizeByDay(times, Dayparts::Defaults(), 150000);
    return in;
}

// Each sheet of a workbook as LibreOffice shows it, as CSV lines.
QStringList sheetAsShown(const QString &file, const QString &sheet, const QString &outDir)
{
    // Field 9 writes cells as shown, field 12 (-1) every sheet to a file of its own.
    convertWithOffice(file,
        "csv:Text - txt - csv (StarCalc):44,34,76,1,,1031,false,true,true,false,false,-1", outDir);
    // With one file per sheet the sheet's name is added to the base name, as in
    // 2005-06-19-Statistik.csv. That is why the text returned by the conversion is not used and
    // the file is opened here.
    QFile f(QDir(outDir).filePath(QFileInfo(file).completeBaseName() + "-" + sheet + ".csv"));
    if (!f.open(QIODevice::ReadOnly)) {
        return { QStringLiteral("<no sheet %1>").arg(sheet) };
    }
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // The line feed at the end of the file leaves an empty last item after the split; without this
    // the number of lines would not match the expected list.
    while (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// While it lives, the program's locale is German, as under LANG=de_DE.UTF-8: Qt's default and
// the C library's; when it goes, both are back as they were.
class GermanLocale
{
public:
    explicit GermanLocale(bool german)
    {
        // Without the switch nothing is changed and m_previous stays empty, which is how the
        // destructor knows that there is nothing to put back.
        if (!german) {
            return;
        }
        // Asking with a null pointer only returns the current locale's name. That string belongs
        // to the C library and may change with the next setlocale, so it is copied into a byte
        // array before the German one is set.
        m_previous = std::setlocale(LC_ALL, nullptr);
        // False when the system has no such locale. Qt's default still turns German in that case,
        // so a test that relies on the decimal comma of the C library has to ask active() first.
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanLocale()
    {
        if (!m_previous.isEmpty()) {
            std::setlocale(LC_ALL, m_previous.constData());
            QLocale::setDefault(m_previousDefault);
        }
    }
    bool active() const { return m_active; }

private:
    QByteArray m_previous;
    // A default-constructed QLocale takes on the default of that moment. Members are built before
    // the constructor's body runs, so this is the locale from before the change.
    QLocale m_previousDefault;
    bool m_active = false;
};

// Gives an empty array when the file cannot be opened, so a comparison with stored bytes or a
// digest fails instead of stopping the run.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A ZIP archive of stored (uncompressed) entries, enough for the workbook reader.
AutomationArg A(const QVariant &value)
{
    return AutomationArg::val(value);
}

// Writes each entry as a header, its name and its data, collects the matching directory records on
// the side, and appends them with a closing record at the end. Names and sizes have to fit the 16
// and 32 bit fields; nothing here checks that.
QByteArray storedZip(const QList<QPair<QString, QByteArray>> &entries)
{
    QByteArray out;
    QByteArray directory;
    auto put16 = [](QByteArray &b, quint16 v) { b.append(reinterpret_cast<const char *>(&v), 2); };
    auto put32 = [](QByteArray &b, quint32 v) { b.append(reinterpret_cast<const char *>(&v), 4); };
    // The numbers are copied from memory as they lie, and the ZIP format wants the low byte first.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    for (const auto &[name, data] : entries) {
        const QByteArray n = name.toUtf8();
        // Taken before anything of this entry is written, because the directory must point to the
        // start of its header. With 30 bytes of header, a name of 5 and data of 10 bytes, the
        // second entry starts at 45.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        for (int i = 0; i < 5; ++i) {
            put16(out, 0); // version, flags, method (stored), time, date
        }
        put32(out, 0); // CRC, not checked by the reader
        // The size stands twice, packed and unpacked; for stored data both are the same.
        put32(out, quint32(data.size()));
        put32(out, quint32(data.size()));
        // The length in UTF-8 bytes, not in characters, since the name is written in that
        // encoding.
        put16(out, quint16(n.size()));
        put16(out, 0);
        out += n + data;
        put32(directory, 0x02014b50);
        for (int i = 0; i < 6; ++i) {
            put16(directory, 0);
        }
        put32(directory, 0);
        put32(directory, quint32(data.size()));
        put32(directory, quint32(data.size()));
        put16(directory, quint16(n.size()));
        for (int i = 0; i < 4; ++i) {
            put16(directory, 0); // extra, comment, disk, internal attributes
        }
        put32(directory, 0);
        put32(directory, offset);
        directory += n;
    }
    // Has to be read before the directory is appended, as the closing record names the position
    // where the directory begins.
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace

class TestOfficeExport : public QObject
{
    Q_OBJECT

private slots:
    // The report's text has its fields parted by tabs and its lines by CR LF. A text with a space
    // is put in quotes, and quotes inside it are doubled, so sagt "hallo" becomes "sagt
    // ""hallo""".
    void reportText()
    {
        ProtocolTable *t = table(this, 2);
        t->setCell(1, 2, "14:03 Uhr");
        t->setCell(2, 2, "sagt \"hallo\"");
        const QString text = WordReportText(*t, "2005-06-19");
        // The CR LF after the last line yields one empty item more, hence the minus one below. Two
        // cars give five lines: date, blank line, header and two rows.
        const QStringList lines = text.split("\r\n");
        // RowCount + 2 lines, each ended by CR LF.
        QCOMPARE(lines.size() - 1, t->rowCountWithHeader() + 2);
        QCOMPARE(lines[0], QStringLiteral("2005-06-19"));
        QCOMPARE(lines[1], QString());
        QCOMPARE(lines[2],
            QStringLiteral("Nr.\tStart\tErreichen\tVerlassen\t\"Zeit 1\"\t\"Zeit 2\"\tGesamtzeit"));
        QCOMPARE(lines[3], QStringLiteral("1\t14:03:21\t14:04:10\t14:05:02\t0:43\t0:52\t1:11"));
        QCOMPARE(
            lines[4].section('\t', 1, 2), QStringLiteral("\"14:03 Uhr\"\t\"sagt \"\"hallo\"\"\""));
    }

    void wordCalls_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QStringList>("calls");
        const QString open = "Word.FileOpen method(\"/t/Protokollvorlage.doc\"&)";
        const QString insert = "Word.Insert method(<text>&)";
        // The 3 is the table's row count with its header, for two cars. The date and the blank
        // line above are not counted, and TextToTable follows on those lines with seven columns.
        const QString lineUp = "Word.LineUp method(3&, 1)";
        const QString table = "Word.TextToTable method(ConvertFrom=1, NumColumns=7)";
        QTest::newRow("show") << 0 << -1
                              << QStringList { "Word.AppMaximize method()", open, insert, lineUp,
                                     table, "Word.FileSaveAs method(\"2005-06-19.doc\"&)" };
        QTest::newRow("save and close")
            << 1 << -1
            << QStringList { "Word.AppMinimize method()", open, insert, lineUp, table,
                   "Word.FileSaveAs method(\"2005-06-19.doc\"&)", "Word.AppClose method()" };
        // The third call is the insert. After its refusal nothing more is sent, neither a save nor
        // the closing of the program.
        QTest::newRow("refused insert ends it")
            << 1 << 3 << QStringList { "Word.AppMinimize method()", open, insert };
    }
    void wordCalls()
    {
        QFETCH(int, mode);
        QFETCH(int, failAt);
        QFETCH(QStringList, calls);
        FakeServer server;
        server.recorder->failAt = failAt;
        ExportToWord(server, WordExportMode(mode), "2005-06-19.doc", *table(this, 2),
            "/t/Protokollvorlage.doc", "2005-06-19");
        QCOMPARE(server.recorder->log, calls);
    }

    void excelCalls_data()
    {
        QTest::addColumn<bool>("withTemplate");
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QStringList>("calls");
        const QStringList start { "XL.Application method-or-get()",
            "Application.EnableEvents put(false)", "XL.DisplayAlerts put(false)" };
        // The block runs from row 3 to row 5, the header and two cars, over seven columns. The
        // date goes to row 1, column 7, above the last column, and row 2 stays free.
        const QStringList rest { "XL.WorkBooks get(1)", "WorkBooks.Sheets get(1)",
            "Sheets.Name put(\"2005-06-19\")", "Sheets.Cells method-or-get()",
            "Cells.Item get(1, 7)", "Item.Value put(\"2005-06-19\")", "Sheets.Cells get(3, 1)",
            "Sheets.Cells get(5&, 7&)", "Sheets.Range get(<obj>&, <obj>&)",
            "Range.Value put(<block 3>&)", "Sheets.Rows get(1)", "Rows.Font method-or-get()",
            "Font.Bold put(true)", "Sheets.Rows get(3)", "Rows.Font method-or-get()",
            "Font.Bold put(true)", "Range.Borders method-or-get()", "Borders.LineStyle put(1)",
            "Range.Columns method-or-get()", "Columns.Autofit method()", "XL.Visible put(true)" };
        // Title, subject and author are put only into a new workbook; with a template the calls go
        // straight from Add to the sheet.
        const QStringList blank { "XL.WorkBooks method-or-get()", "WorkBooks.Add method-or-get()",
            "Add.Title put(\"2005-06-19\")", "Add.Subject put(\"Fenster\")",
            "Add.Author put(\"Chronavik Zeitmesstechnik\")" };
        QTest::newRow("no template") << false << -1 << start + blank + rest;
        QTest::newRow("template") << true << -1
                                  << start
                + QStringList { "XL.WorkBooks method-or-get()", "WorkBooks.Add method(\"@\"&)" }
                + rest;
        // Three calls at the start and five for the new workbook make eight, then come the
        // workbook, the sheet and, as number 11, its name. Here the program is told to quit, as it
        // would otherwise stay open without being seen.
        QTest::newRow("refused sheet name quits") << false << 11
                                                  << start + blank
                + QStringList { "XL.WorkBooks get(1)", "WorkBooks.Sheets get(1)",
                      "Sheets.Name put(\"2005-06-19\")", "XL.Quit method()" };
    }
    void excelCalls()
    {
        QFETCH(bool, withTemplate);
        QFETCH(int, failAt);
        QFETCH(QStringList, calls);
        QTemporaryDir dir;
        const QString templatePath = dir.filePath("Protokollvorlage.xls");
        // An empty file is enough: whether the template exists decides which calls are made, and
        // the fake server never reads it.
        if (withTemplate) {
            QFile f(templatePath);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        FakeServer server;
        server.recorder->failAt = failAt;
        ExportToExcel(server, *table(this, 2), { templatePath, "2005-06-19", "Fenster" });
        // The temporary folder's path is known only now, so the "@" in the expected calls is
        // replaced by it here.
        QCOMPARE(server.recorder->log, calls.replaceInStrings("@", templatePath));
    }

    // Every call of an export with the figures of two days, as an office suite of its own would
    // receive them.
    void workbookCallsWithFigures()
    {
        FakeServer server;
        const ProtocolTable *t = twoDays(this);
        ExportToExcel(server, *t, withFigures(*t, "none.xls"));
        QFile expected(QFINDTESTDATA("workbook_calls.txt"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        // The stored list has one call per line in the order they were made, so a call added,
        // dropped or moved in the export needs a new list.
        QCOMPARE(server.recorder->log,
            QString::fromUtf8(expected.readAll()).split('\n', Qt::SkipEmptyParts));
    }

    // The built-in engines' files, part by part, as they have been written since the exports
    // came: a change to any cell, format, chart or byte of the document shows here.
    void builtInFilesKeepTheirBytes_data()
    {
        QTest::addColumn<bool>("workbook");
        QTest::addColumn<bool>("fromTemplate");
        QTest::addColumn<bool>("figures");
        QTest::addColumn<bool>("german");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("workbook") << true << false << false << false << QByteArray("15a40f6d90700929");
        QTest::newRow("workbook from a template")
            << true << true << false << false << QByteArray("f3d7042fec52e1c8");
        QTest::newRow("workbook with figures")
            << true << false << true << false << QByteArray("3f27b6acbe55c021");
        // The digest is the same as in the row above on purpose: the language of the desktop must
        // not reach the numbers in the file.
        QTest::newRow("workbook with figures, German locale")
            << true << false << true << true << QByteArray("3f27b6acbe55c021");
        QTest::newRow("document") << false << false << false << false << QByteArray("1c901b1ef864cc4f");
    }
    void builtInFilesKeepTheirBytes()
    {
        QFETCH(bool, workbook);
        QFETCH(bool, fromTemplate);
        QFETCH(bool, figures);
        QFETCH(bool, german);
        QFETCH(QByteArray, digest);
        // Has to come before the engines are made and the export runs, and lives to the end of the
        // method, so that everything is written under this locale.
        GermanLocale locale(german);
        QTemporaryDir dir;
        QString shown;
        BuiltInAutomation engines(
            [&shown](const QString &path) { shown = path; }, dir.filePath("out"));
        if (!workbook) {
            const QString doc = dir.filePath("2005-06-19.doc");
            ExportToWord(engines, WordExportMode::SaveAndClose, doc, *table(this, 3),
                QFINDTESTDATA("../../data/Protokollvorlage.doc"), "2005-06-19");
            // The document is hashed as it stands, and the first 16 hex digits, 8 bytes of the
            // hash, are compared. The workbook goes through WorkbookDigest further down instead.
            QCOMPARE(QCryptographicHash::hash(fileBytes(doc), QCryptographicHash::Sha256)
                         .toHex()
                         .left(16),
                digest);
            return;
        }
        const QString templatePath = dir.filePath("Protokollvorlage.xlsx");
        if (fromTemplate) {
            // Text and a number beside and under the protocol, a title and an author.
            const QByteArray sheet = "<worksheet><sheetData><row r=\"1\">"
                                     "<c r=\"A1\" t=\"inlineStr\"><is><t>Filiale Nord</t></is></c>"
                                     "<c r=\"J2\"><v>2.5</v></c></row>"
                                     "<row r=\"9\"><c r=\"A9\" t=\"inlineStr\"><is><t>Ende</t></is>"
                                     "</c></row></sheetData></worksheet>";
            const QByteArray core = "<cp:coreProperties><dc:title>Vorlage</dc:title>"
                                    "<dc:creator>Filiale Nord</dc:creator></cp:coreProperties>";
            QFile file(templatePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file object ends with this block and closes the file, so the whole archive is on
            // disk before the export reads it. Where no template is wanted the same path is
            // passed, but nothing exists there.
            file.write(storedZip(
                { { "xl/worksheets/sheet1.xml", sheet }, { "docProps/core.xml", core } }));
        }
        ProtocolTable *t = figures ? twoDays(this) : table(this, 3);
        ExportToExcel(engines, *t,
            figures ? withFigures(*t, templatePath)
                    : ExcelExportInputs { templatePath, "2005-06-19", "Fenster" });
        QCOMPARE(WorkbookDigest(fileBytes(shown)), digest);
    }

    // The files as a user sees them, opened and converted by an office suite.
    void documentOpensInAnOfficeSuite()
    {
        if (QStandardPaths::findExecutable("soffice").isEmpty()) {
            QSKIP("LibreOffice is not installed (scripts/test.sh installs it)");
        }
        QTemporaryDir dir;
        BuiltInAutomation engines([](const QString &) {});
        ProtocolTable *t = table(this, 3);
        const QString doc = dir.filePath("2005-06-19.doc");
        ExportToWord(engines, WordExportMode::SaveAndClose, doc, *t,
            QFINDTESTDATA("../../data/Protokollvorlage.doc"), "2005-06-19");
        QVERIFY(QFile::exists(doc));
        // The report lands at the start of the template's body: after its header, before its text.
        QFile saved(doc);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray rtf = saved.readAll();
        // Despite its ending the saved document is RTF, which is why the order of its parts can be
        // checked by searching the bytes.
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
        QVERIFY(rtf.indexOf("\\header") < rtf.indexOf("2005-06-19"));
        QVERIFY(rtf.indexOf("\\row") < rtf.indexOf("Chronavik Zeitmesstechnik\\par"));
        const QString text = convertWithOffice(doc, "txt:Text", dir.path());
        QVERIFY2(text.contains("2005-06-19"), qPrintable(text));
        // The table as the suite sees it: every row with seven cells, quotes gone.
        const QString html = convertWithOffice(doc, "html", dir.path());
        QList<QStringList> rows;
        // Both patterns take the shortest match and let the dot cross line breaks, so each match
        // ends at the next closing tag even where a row spreads over several lines.
        const QRegularExpression rowPattern(
            "<tr[^>]*>(.*?)</tr>", QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpression cellPattern(
            "<td[^>]*>(.*?)</td>", QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpression tags("<[^>]*>");
        for (const auto &row : rowPattern.globalMatch(html)) {
            QStringList cells;
            for (const auto &cell : cellPattern.globalMatch(row.captured(1))) {
                // The tags go first, then simplified() turns line breaks and runs of spaces into
                // single spaces, so only the visible text of the cell is compared.
                cells << cell.captured(1).remove(tags).simplified();
            }
            rows << cells;
        }
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0],
            QStringList(
                { "Nr.", "Start", "Erreichen", "Verlassen", "Zeit 1", "Zeit 2", "Gesamtzeit" }));
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(rows[r],
                QStringList({ QString::number(r), "14:03:2" + QString::number(r), "14:04:10",
                    "14:05:02", "0:43", "0:52", "1:1" + QString::number(r) }));
        }
    }

    void workbookOpensInAnOfficeSuite()
    {
        if (QStandardPaths::findExecutable("soffice").isEmpty()) {
            QSKIP("LibreOffice is not installed (scripts/test.sh installs it)");
        }
        QTemporaryDir dir;
        QString shown;
        BuiltInAutomation engines(
            [&shown](const QString &path) { shown = path; }, dir.filePath("out"));
        ProtocolTable *t = table(this, 3);
        ExportToExcel(engines, *t, { dir.filePath("none.xls"), "2005-06-19", "Fenster" });
        // The name comes from the date in the inputs and the ending is that of the format written,
        // whatever ending the template path has.
        QCOMPARE(shown, dir.filePath("out/2005-06-19.xlsx"));
        const QString csv = convertWithOffice(shown, "csv", dir.path());
        const QStringList lines = csv.split('\n');
        QVERIFY2(lines.value(0).endsWith("2005-06-19"), qPrintable(csv));
        // Six commas mean seven columns. The date stands in the last of them, so the first line
        // must end with it.
        QCOMPARE(lines.value(0).count(','), 6);
        QCOMPARE(lines.value(2),
            QStringLiteral("Nr.,Start,Erreichen,Verlassen,Zeit 1,Zeit 2,Gesamtzeit"));
        // The date line, the blank line and the header take the places 0 to 2, so car r is found
        // at 2 + r.
        for (int r = 1; r <= 3; ++r) {
            QVERIFY2(
                lines.value(2 + r).startsWith(QString::number(r) + ",14:03:2"), qPrintable(csv));
            QCOMPARE(lines.value(2 + r).count(','), 6);
        }
        const QString html = convertWithOffice(shown, "html", dir.path());
        QVERIFY2(html.contains("2005-06-19"), "sheet name");

        // The workbook becomes the template of the next export: its title stays.
        QFile::copy(shown, dir.filePath("Protokollvorlage.xls"));
        ExportToExcel(
            engines, *t, { dir.filePath("Protokollvorlage.xls"), "2005-06-19", "Fenster" });
        // The first export still occupies the plain name, so the second one gets a number and
        // overwrites nothing. It is also the file the template was copied from.
        QCOMPARE(shown, dir.filePath("out/2005-06-19 (2).xlsx"));
        WorkbookContents contents;
        QVERIFY(ReadWorkbook(shown, &contents));
        QCOMPARE(contents.title, QStringLiteral("2005-06-19"));
        QCOMPARE(contents.author, QStringLiteral("Chronavik Zeitmesstechnik"));
    }

    // The second sheet read back by an office suite, against figures worked by hand (target
    // 2:30); the protocol's sheet keeps its bytes beside it.
    void statisticsSheet_data()
    {
        QTest::addColumn<QStringList>("cars");
        QTest::addColumn<QStringList>("expected");
        const QString header = "Stunde,Fahrzeuge,Fahrzeuge im Ziel,Anteil im Ziel,Durchschnitt,Median,"
                               "90. Perzentil,Längste,Ziel,Nicht gezählt";
        // The program as a German desktop starts it: Qt's default locale and the C library's
        // both German, whose decimal separator is a comma.
        QTest::addColumn<bool>("german");
        // The business day of each car the lane timed; none for a file's row, and none at all
        // where the rows are only texts.
        QTest::addColumn<QList<QDate>>("days");
        QTest::newRow("no car") << QStringList() << QStringList { header, "Gesamt,0,0,,,,,,2:30," }
                                << false << QList<QDate>();
        QTest::newRow("one car") << QStringList { "11:10:00 1:40" }
                                 << QStringList { header,
                                        "11–12 Uhr,1,1,100.0%,1:40,1:40,1:40,1:40,2:30,",
                                        "Gesamt,1,1,100.0%,1:40,1:40,1:40,1:40,2:30," }
                                 << false << QList<QDate>();
        // 2:00 four times and 3:20: mean 680 / 5 = 136 s; p90 rank ceil(4.5) = 5.
        QTest::newRow("ties") << QStringList { "12:00:00 2:00", "12:10:00 2:00", "12:20:00 3:20",
            "12:30:00 2:00", "12:40:00 2:00" }
                              << QStringList { header,
                                     "12–13 Uhr,5,4,80.0%,2:16,2:00,3:20,3:20,2:30,",
                                     "Gesamt,5,4,80.0%,2:16,2:00,3:20,3:20,2:30," }
                              << false << QList<QDate>();
        // 2:30 is within, 2:31 is not; mean and median 150.5 s read 2:30, as the window shows.
        QTest::newRow("exactly at the target")
            << QStringList { "14:05:00 2:30", "14:20:00 2:31" }
            << QStringList { header, "14–15 Uhr,2,1,50.0%,2:30,2:30,2:31,2:31,2:30,",
                   "Gesamt,2,1,50.0%,2:30,2:30,2:31,2:31,2:30," }
            << false << QList<QDate>();
        // A protocol kept over midnight: every hour from 0 to 23 is a row, the empty ones too.
        QStringList night { header, "00–01 Uhr,1,0,0.0%,3:00,3:00,3:00,3:00,2:30," };
        // Hours 1 to 22 have no car, so only the zeros and the target are filled in. Hour 1 reads
        // "01–02 Uhr,0,0,,,,,,2:30,", both numbers padded to two digits.
        for (int h = 1; h < 23; ++h) {
            night << QStringLiteral("%1–%2 Uhr,0,0,,,,,,2:30,")
                         .arg(h, 2, 10, QLatin1Char('0'))
                         .arg(h + 1, 2, 10, QLatin1Char('0'));
        }
        // The last hour ends at 00. The total covers both cars: (180 + 120) / 2 = 150 s is 2:30,
        // and the 90th percentile, rank ceil(1.8) = 2, is 3:00.
        night << "23–00 Uhr,1,1,100.0%,2:00,2:00,2:00,2:00,2:30,"
              << "Gesamt,2,1,50.0%,2:30,2:30,3:00,3:00,2:30,";
        QTest::newRow("across midnight")
            << QStringList { "23:59:30 2:00", "00:00:10 3:00" } << night << false << QList<QDate>();
        QTest::newRow("ties, German locale")
            << QStringList { "12:00:00 2:00", "12:10:00 2:00", "12:20:00 3:20", "12:30:00 2:00",
                   "12:40:00 2:00" }
            << QStringList { header, "12–13 Uhr,5,4,80.0%,2:16,2:00,3:20,3:20,2:30,",
                   "Gesamt,5,4,80.0%,2:16,2:00,3:20,3:20,2:30," }
            << true << QList<QDate>();
        QTest::newRow("exactly at the target, German locale")
            << QStringList { "14:05:00 2:30", "14:20:00 2:31" }
            << QStringList { header, "14–15 Uhr,2,1,50.0%,2:30,2:30,2:31,2:31,2:30,",
                   "Gesamt,2,1,50.0%,2:30,2:30,2:31,2:31,2:30," }
            << true << QList<QDate>();
        const QDate first(2026, 12, 13);
        // Each day gets a heading, its hours and a total, with the rows that have no day first.
        // The last line covers all four: 160 + 120 + 180 + 100 = 560 s over 4 is 2:20, the median
        // (120 + 160) / 2 is 2:20 too, and 2:00 and 1:40 are within, so 50.0%.
        QTest::newRow("two business days and a file's row")
            << QStringList { "09:00:00 2:40", "22:10:00 2:00", "23:50:00 3:00", "12:00:00 1:40" }
            << QStringList { header, "ohne Datum,,,,,,,,,",
                   "09–10 Uhr,1,0,0.0%,2:40,2:40,2:40,2:40,2:30,",
                   "Gesamt ohne Datum,1,0,0.0%,2:40,2:40,2:40,2:40,2:30,", "13.12.2026,,,,,,,,,",
                   "22–23 Uhr,1,1,100.0%,2:00,2:00,2:00,2:00,2:30,",
                   "23–00 Uhr,1,0,0.0%,3:00,3:00,3:00,3:00,2:30,",
                   "Gesamt 13.12.2026,2,1,50.0%,2:30,2:30,3:00,3:00,2:30,", "14.12.2026,,,,,,,,,",
                   "12–13 Uhr,1,1,100.0%,1:40,1:40,1:40,1:40,2:30,",
                   "Gesamt 14.12.2026,1,1,100.0%,1:40,1:40,1:40,1:40,2:30,",
                   "Gesamt,4,2,50.0%,2:20,2:20,3:00,3:00,2:30," }
            << false << QList<QDate> { QDate(), first, first, first.addDays(1) };
    }
    void statisticsSheet()
    {
        if (QStandardPaths::findExecutable("soffice").isEmpty()) {
            QSKIP("LibreOffice is not installed (scripts/test.sh installs it)");
        }
        QFETCH(QStringList, cars);
        QFETCH(QStringList, expected);
        QFETCH(bool, german);
        QFETCH(QList<QDate>, days);
        GermanLocale locale(german);
        if (german) {
            // Without this check a system lacking the locale would run the German rows under the
            // old one, and they would pass without having tested anything.
            QVERIFY2(locale.active(), "no locale de_DE.UTF-8 (scripts/deps.sh test generates it)");
            QCOMPARE(QString::fromLatin1(std::localeconv()->decimal_point), QStringLiteral(","));
        }
        QTemporaryDir dir;
        QString shown;
        BuiltInAutomation engines(
            [&shown](const QString &path) { shown = path; }, dir.filePath("out"));
        ProtocolTable *t = protocolOf(this, cars, days);
        ExportToExcel(engines, *t, withFigures(*t, dir.filePath("none.xls")));
        QVERIFY(!shown.isEmpty());
        QCOMPARE(sheetAsShown(shown, "Statistik", dir.path()), expected);

        // Shown as m:ss, held as numbers: counts, shares and time values (days) that sum.
        const QByteArray workbook = fileBytes(shown);
        QByteArray sheet;
        QVERIFY(ReadArchiveEntry(workbook, "xl/worksheets/sheet2.xml", &sheet));
        WorkbookContents contents;
        QVERIFY(ReadWorkbookParts(sheet, {}, {}, &contents));
        int numbers = 0;
        for (const auto &[row, column, text, numeric] : contents.cells) {
            // Rows and columns count from 1, the expected lines and their fields from 0. Cutting
            // at the comma works because no expected field contains one: shares are written with a
            // point.
            const QString cell = expected.value(row - 1).split(',').value(column - 1);
            // Headings in the first row and labels in the first column are texts; whatever else is
            // filled has to be a number, or a spreadsheet could not calculate with it.
            QCOMPARE(numeric, row > 1 && column > 1);
            if (numeric && column >= 5) {
                // Times are held as fractions of a day, as spreadsheets do. 2:30 is 150 / 86400,
                // about 0.001736, and multiplying by 86400 and rounding gives the 150 seconds
                // back.
                const int seconds = qRound(text.toDouble() * 86400);
                QCOMPARE(QStringLiteral("%1:%2")
                             .arg(seconds / 60)
                             .arg(seconds % 60, 2, 10, QLatin1Char('0')),
                    cell);
            } else if (numeric && column <= 3) {
                // Counts are compared as they are held. Column 4 is left out, because it is shown
                // as a percentage such as 80.0% and the held text is another.
                QCOMPARE(text, cell);
            }
            numbers += numeric ? 1 : 0;
        }
        // Guards the loop above, which would also pass if no cell had been read. Two counts in
        // each line after the header are the least to expect.
        QVERIFY(numbers >= 2 * (expected.size() - 1));
        QByteArray chart;
        // A chart exists only when there is at least one hour to draw. Without cars the sheet has
        // just the header and the total, two lines, and reading the entry must then fail.
        QCOMPARE(ReadArchiveEntry(workbook, "xl/charts/chart1.xml", &chart), expected.size() > 2);
        // Every number the library writes itself (the chart's scale, the page's margins) too.
        static const QRegularExpression number(QStringLiteral("=\"(-?[0-9][0-9.,E+-]*)\""));
        for (const QByteArray &part : { sheet, chart }) {
            for (auto it = number.globalMatch(QString::fromUtf8(part)); it.hasNext();) {
                // A value such as "0,7" in an attribute would mean that the C library's German
                // decimal comma had got into the file, where the format requires a point.
                const QString value = it.next().captured(1);
                QVERIFY2(!value.contains(','), qPrintable(value));
            }
        }
    }

    // The protocol's sheet as it was before the statistics came: the same bytes with them. The
    // last row is the one the library writes out last, after the second sheet's rows.
    void protocolSheetKeepsItsBytes_data()
    {
        QTest::addColumn<int>("cars");
        QTest::newRow("one car") << 1;
        QTest::newRow("three cars") << 3;
    }
    void protocolSheetKeepsItsBytes()
    {
        QFETCH(int, cars);
        QTemporaryDir dir;
        QString shown;
        BuiltInAutomation engines(
            [&shown](const QString &path) { shown = path; }, dir.filePath("out"));
        ProtocolTable *t = table(this, cars);
        ExcelExportInputs in { dir.filePath("none.xls"), "2005-06-19", "Fenster" };
        ExportToExcel(engines, *t, in);
        QByteArray without;
        QVERIFY(ReadArchiveEntry(fileBytes(shown), "xl/worksheets/sheet1.xml", &without));
        // The second export differs from the first only in these statistics, so any difference in
        // the protocol's sheet comes from them. The callback overwrites shown, so the path then
        // leads to the new file.
        in.statistics = Statistics::Summarize(
            TimesFromProtocol(*t, QDate(2005, 6, 19)), Dayparts::Defaults(), 150000);
        ExportToExcel(engines, *t, in);
        QByteArray with;
        QVERIFY(ReadArchiveEntry(fileBytes(shown), "xl/worksheets/sheet1.xml", &with));
        QCOMPARE(with, without);
        if (cars == 3) {
            // The stored sheet was made from three cars, so only that row can be compared with it.
            QCOMPARE(with, fileBytes(QFINDTESTDATA("workbook_sheet1.xml")));
        }
        QByteArray second;
        // Shows that the second sheet was really written; otherwise the comparison above would
        // hold simply because both exports were the same.
        QVERIFY(ReadArchiveEntry(fileBytes(shown), "xl/worksheets/sheet2.xml", &second));
    }

    // A refused call in the statistics' sheet leaves the protocol's workbook shown.
    void refusedStatisticsStillShowTheProtocol()
    {
        FakeServer server;
        // The protocol takes 28 calls up to the fitting of its columns. The 29th asks for the
        // sheets, the 30th adds one and the 31st names it.
        server.recorder->failAt = 31; // the second sheet's name
        ExcelExportInputs in { "none.xls", "2005-06-19", "Fenster" };
        in.statistics = Statistics::Summary();
        ExportToExcel(server, *table(this, 2), in);
        QCOMPARE(
            server.recorder->log.value(28), QStringLiteral("WorkBooks.Worksheets method-or-get()"));
        QCOMPARE(server.recorder->log.value(30), QStringLiteral("Add.Name put(\"Statistik\")"));
        // After the refused 31st call just one more follows, the one that shows the workbook: no
        // quitting, unlike a refusal in the protocol's own part.
        QCOMPARE(server.recorder->log.size(), 32);
        QCOMPARE(server.recorder->log.last(), QStringLiteral("XL.Visible put(true)"));
    }

    void cellReferences_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("first") << "A1" << 1 << 1;
        QTest::newRow("lower case") << "c12" << 12 << 3;
        // Letters count in base 26 with A as 1: X, F, D gives 24 * 676 + 6 * 26 + 4 = 16384. The
        // two rows after it go one past each limit.
        QTest::newRow("last cell of the format") << "XFD1048576" << 1048576 << 16384;
        QTest::newRow("column past the last") << "XFE1" << 0 << 0;
        QTest::newRow("row past the last") << "A1048577" << 0 << 0;
        // Twenty letters or digits go far beyond an int, so the parser has to refuse them before
        // the sum overflows and not look at the result afterwards.
        QTest::newRow("column of 20 letters") << "AAAAAAAAAAAAAAAAAAAA1" << 0 << 0;
        QTest::newRow("row of 20 digits") << "A99999999999999999999" << 0 << 0;
        QTest::newRow("no row") << "AB" << 0 << 0;
        QTest::newRow("no column") << "12" << 0 << 0;
        QTest::newRow("row zero") << "A0" << 0 << 0;
        QTest::newRow("sign in the row") << "A+1" << 0 << 0;
        // The escape takes exactly four hex digits, so the text is the letter Ä followed by the
        // digit 1. It is a letter, but not one from A to Z.
        QTest::newRow("letter that is no column") << "\u00c41" << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
    }
    void cellReferences()
    {
        QFETCH(QString, reference);
        QFETCH(int, row);
        QFETCH(int, column);
        int parsedRow = 0;
        int parsedColumn = 0;
        const bool ok = ParseCellReference(reference, &parsedRow, &parsedColumn);
        // The expected row doubles as the expected answer: 0 stands for a refused reference. In
        // that case both outputs must be 0 as well, so no half-read row or column is left in them.
        QCOMPARE(ok, row > 0);
        QCOMPARE(parsedRow, row);
        QCOMPARE(parsedColumn, column);
    }

    // A template's cells outside the sheet are left out; the others are kept.
    void templateCellsOutsideTheSheetAreSkipped()
    {
        const QByteArray sheet
            = "<worksheet><sheetData><row r=\"1\">"
              "<c r=\"AAAAAAAAAAAAAAAAAAAA1\" t=\"inlineStr\"><is><t>far</t></is></c>"
              "<c r=\"B1\" t=\"inlineStr\"><is><t>near</t></is></c>"
              "<c r=\"XFD1048576\"><v>7</v></c>"
              "</row></sheetData></worksheet>";
        WorkbookContents contents;
        QVERIFY(ReadWorkbookData(storedZip({ { "xl/worksheets/sheet1.xml", sheet } }), &contents));
        // Each cell is row, column, text and whether it is a number. The last possible cell of the
        // sheet is still kept, and only the one with twenty letters drops out.
        const QList<std::tuple<int, int, QString, bool>> expected { { 1, 2, "near", false },
            { 1048576, 16384, "7", true } };
        QCOMPARE(contents.cells, expected);
    }

    // Cells reach the workbook whatever order they were put in: rows are written in order, the
    // last put of a cell wins over earlier ones and over the template. Puts are "G1=x" for a
    // cell, "A3:B4=a,b,c,d" for a range; cells are read back as "G1=x".
    void workbookCellsInAnyOrder_data()
    {
        QTest::addColumn<QStringList>("templateCells");
        QTest::addColumn<QStringList>("puts");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("date after the rows")
            << QStringList() << QStringList { "A3:B4=a,b,c,d", "G1=2005-06-19" }
            << QStringList { "G1=2005-06-19", "A3=a", "B3=b", "A4=c", "B4=d" };
        QTest::newRow("date before the rows")
            << QStringList() << QStringList { "G1=2005-06-19", "A3:B4=a,b,c,d" }
            << QStringList { "G1=2005-06-19", "A3=a", "B3=b", "A4=c", "B4=d" };
        // The template's A3 lies under the block and G1 under the date, so both are replaced. C3
        // lies beside the block and A1 and A2 above it, and these stay.
        QTest::newRow("template between and under the puts")
            << QStringList { "A1=Firma", "G1=alt", "C3=neben", "A2=zwischen", "A3=unter" }
            << QStringList { "A3:B4=a,b,c,d", "G1=2005-06-19" }
            << QStringList { "A1=Firma", "G1=2005-06-19", "A2=zwischen", "A3=a", "B3=b", "C3=neben",
                   "A4=c", "B4=d" };
        // "@" puts a block with one cell too few. The cell without a text, B4, must not appear in
        // the workbook at all.
        QTest::newRow("block from the export")
            << QStringList() << QStringList { "@", "G1=2005-06-19" }
            << QStringList { "G1=2005-06-19", "A3=x", "B3=y", "A4=z" };
        QTest::newRow("later put wins")
            << QStringList() << QStringList { "B4=zuerst", "A3:B4=a,b,c,d", "A3=zuletzt" }
            << QStringList { "A3=zuletzt", "B3=b", "A4=c", "B4=d" };
    }
    void workbookCellsInAnyOrder()
    {
        QFETCH(QStringList, templateCells);
        QFETCH(QStringList, puts);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // Stays empty when no template cells are given; Add is then called without an argument and
        // starts from a blank workbook.
        QList<AutomationArg> templateArg;
        if (!templateCells.isEmpty()) {
            QByteArray sheet = "<worksheet><sheetData>";
            for (const QString &cell : templateCells) {
                sheet += "<c r=\"" + cell.section('=', 0, 0).toUtf8() + "\" t=\"inlineStr\"><is><t>"
                    + cell.section('=', 1).toUtf8() + "</t></is></c>";
            }
            sheet += "</sheetData></worksheet>";
            QFile file(dir.filePath("vorlage.xlsx"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(storedZip({ { "xl/worksheets/sheet1.xml", sheet } }));
            // Closed by hand, as the engine opens the file further down while this block's work
            // must already be on disk.
            file.close();
            templateArg << AutomationArg::val(file.fileName());
        }
        QString shown;
        BuiltInAutomation engines([&shown](const QString &path) { shown = path; }, dir.path());
        AutomationRef xl = engines.create("Excel.Application");
        xl->object("WorkBooks", CallKind::MethodOrGet)
            ->object("Add", CallKind::Method, templateArg);
        AutomationRef sheet = xl->object("WorkBooks", CallKind::PropertyGet, { A(1) })
                                  ->object("Sheets", CallKind::PropertyGet, { A(1) });
        auto cellAt = [&sheet](const QString &reference) {
            int row = 0;
            int column = 0;
            ParseCellReference(reference, &row, &column);
            // The returned value holds the cell object. It serves both as a corner for Range and,
            // unpacked, as the target of a single put.
            return sheet->call("Cells", CallKind::PropertyGet, { A(row), A(column) });
        };
        for (const QString &put : puts) {
            if (put == "@") {
                // The flat block the export puts, one cell short at its end.
                CellBlock block(2);
                for (const char *text : { "x", "y", "z" }) {
                    block.append(QString::fromUtf8(text));
                }
                // The texts fill the range row by row: x goes to A3, y to B3 and z to A4.
                sheet->object("Range", CallKind::PropertyGet, { A(cellAt("A3")), A(cellAt("B4")) })
                    ->call("Value", CallKind::PropertyPut, { A(QVariant::fromValue(block)) });
                continue;
            }
            const QString where = put.section('=', 0, 0);
            const QStringList values = put.section('=', 1).split(',');
            if (!where.contains(':')) {
                cellAt(where).value<AutomationRef>()->call(
                    "Value", CallKind::PropertyPut, { A(values[0]) });
                continue;
            }
            AutomationRef range = sheet->object("Range", CallKind::PropertyGet,
                { A(cellAt(where.section(':', 0, 0))), A(cellAt(where.section(':', 1))) });
            // A range is put as a list of rows. The ranges in the data are all two by two, so
            // exactly four values are expected after the "=".
            QVariantList rows { QStringList { values[0], values[1] },
                QStringList { values[2], values[3] } };
            range->call("Value", CallKind::PropertyPut, { A(rows) });
        }
        // The workbook is read back only after this call, from the path the callback has left in
        // shown.
        xl->call("Visible", CallKind::PropertyPut, { A(true) });
        WorkbookContents contents;
        QVERIFY(ReadWorkbook(shown, &contents));
        QStringList cells;
        for (const auto &[row, column, text, numeric] : contents.cells) {
            QString name;
            // Turns the column number back into letters, last letter first. There is no digit for
            // zero, hence the c - 1: 28 gives B, then 27 / 26 = 1 gives A, so AB.
            for (int c = column; c > 0; c = (c - 1) / 26) {
                name.prepend(QChar('A' + (c - 1) % 26));
            }
            cells << name + QString::number(row) + '=' + text;
        }
        QCOMPARE(cells, expected);
    }

    // A link planted under the name an export is about to take is never written through: the
    // export takes the next name, for the user alone.
    void exportsNeverWriteThroughALink_data()
    {
        QTest::addColumn<bool>("workbook");
        QTest::addColumn<QString>("target");
        QTest::newRow("workbook, link to a file") << true << "victim";
        // The link leads to a name where no file exists. Creating a file through it would make one
        // there, and a plain existence check, which follows links, would report the name as free.
        QTest::newRow("workbook, link to no file yet") << true << "absent";
        QTest::newRow("document, link to a file") << false << "victim";
        QTest::newRow("document, link to no file yet") << false << "absent";
    }
    void exportsNeverWriteThroughALink()
    {
        QFETCH(bool, workbook);
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString folder = dir.filePath("lanetimer");
        QVERIFY(QDir().mkpath(folder));
        QFile victim(dir.filePath("victim"));
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("victim");
        victim.close();
        const QString suffix = workbook ? ".xlsx" : ".doc";
        // The link sits on exactly the name the export would take first, so the folder has to be
        // made before it.
        QVERIFY(QFile::link(dir.filePath(target), folder + "/2005-06-19" + suffix));
        QStringList shown;
        BuiltInAutomation engines([&shown](const QString &path) { shown << path; }, folder);
        QString written;
        if (workbook) {
            ExportToExcel(
                engines, *table(this, 2), { dir.filePath("none.xls"), "2005-06-19", "F" });
            written = shown.value(0);
        } else {
            written = ExportDocumentToFolder(engines, OutputFolder(folder), *table(this, 2),
                QFINDTESTDATA("../../data/Protokollvorlage.doc"), "2005-06-19");
            // The document's path is returned as well as shown, and both must agree; it must be
            // shown exactly once. For a workbook the callback is the only source of the path.
            QCOMPARE(shown, QStringList { written });
        }
        QCOMPARE(written, folder + "/2005-06-19 (2)" + suffix);
        QVERIFY(QFileInfo(written).size() > 0);
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(written).constData(), &status), 0);
        // Read and write for the owner and nothing for group or others. The mode is read with
        // stat() from the file the export has made.
        QCOMPARE(int(status.st_mode & 0777), 0600);
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("victim"));
        QVERIFY(!QFile::exists(dir.filePath("absent")));
        // The link itself must still be there: taking the next name means that it is neither
        // replaced nor removed.
        QVERIFY(QFileInfo(folder + "/2005-06-19" + suffix).isSymLink());
    }

    // A document the word processor refused leaves no empty file behind.
    void refusedDocumentLeavesNoFile()
    {
        QTemporaryDir dir;
        QStringList shown;
        BuiltInAutomation engines([&shown](const QString &path) { shown << path; });
        QString error;
        // The template does not exist, so the word processor refuses to open it. The result is
        // then an empty path, nothing is shown, and the error text stays empty too.
        QCOMPARE(ExportDocumentToFolder(engines, OutputFolder(dir.path()), *table(this, 1),
                     dir.filePath("missing.doc"), "2005-06-19", &error),
            QString());
        QCOMPARE(error, QString());
        QCOMPARE(shown, QStringList());
        // The folder must be as empty as before, so a file made early to reserve the name has to
        // be gone again.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    void unreadableTemplateStopsTheSpreadsheet()
    {
        QTemporaryDir dir;
        QFile bad(dir.filePath("Protokollvorlage.xls"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a workbook");
        bad.close();
        QString shown;
        BuiltInAutomation engines(
            [&shown](const QString &path) { shown = path; }, dir.filePath("out"));
        ExportToExcel(engines, *table(this, 1), { bad.fileName(), "2005-06-19", "Fenster" });
        QVERIFY(shown.isEmpty());
        // Either outcome is right: the folder was never made, or it was made and holds nothing.
        // What matters is that no workbook is left in it.
        QVERIFY(!QDir(dir.filePath("out")).exists() || QDir(dir.filePath("out")).isEmpty());
    }
};

// This main needs no display: the exports run without windows, and shown files only reach the
// callbacks. The moc include after it belongs to the Q_OBJECT class declared above.
QTEST_GUILESS_MAIN(TestOfficeExport)
#include "tst_officeexport.moc"
