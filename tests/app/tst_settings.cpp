/*
 * Checks that settings survive the way from the ini file into the main window, through its dialogs
 * and back to the file, also when a value, the key file or a port is damaged or missing. Most
 * window tests build an App, a window in its own temporary folder that can be closed and started
 * again on the same files. The dialogs are modal and block the command that opens them, so a test
 * first queues the answer and then runs the command. Table-driven tests take their rows from the
 * function of the same name ending in _data.
 */
#include "app/apppaths.h"
#include "app/centralcommand.h"
#include "app/centralsettingsdialog.h"
#include "app/figuresettings.h"
#include "app/figuresettingsdialog.h"
#include "app/mainwindow.h"
#include "app/passwordprompt.h"
#include "app/settingsdialog.h"
#include "app/storedsettings.h"
#include "core/fakes.h"
#include "core/timebase.h"
#include "export/outputfolder.h"
#include "protocol/protocoltable.h"
#include "serial/simulatedserialdevice.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

using Values = QList<QPair<QString, QString>>;

// Leaves exactly the given keys in the file: clear() drops what was there before, and sync() puts
// the result on disk before the next reader opens it.
void writeIni(const QString &path, const Values &values)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.clear();
    for (const auto &[key, value] : values) {
        ini.setValue(key, value);
    }
    ini.sync();
}

// Width, Port, Alg and LimitTime differ from what is expected without a file (800, 2, 0, 150000),
// so a test can tell a value that was read from one that fell back. Left comes first and LimitTime
// after Splitter, which matters for the rows where reading stops at a missing key.
const Values kFull {
    { "Left", "10" },
    { "Top", "20" },
    { "Width", "900" },
    { "Height", "700" },
    { "Sound", "0" },
    { "Port", "5" },
    { "Alg", "1" },
    { "FilterInd", "3" },
    { "Monitor", "0" },
    { "Splitter", "300" },
    { "LimitTime", "180000" },
};

// Works on its own copy, so kFull stays as it is for the other rows. An existing key is replaced
// in place and keeps its position; an unknown one goes to the end.
Values with(Values values, const QString &key, const QString &value)
{
    for (auto &[k, v] : values) {
        if (k == key) {
            v = value;
            return values;
        }
    }
    values << qMakePair(key, value);
    return values;
}

// Also works on a copy; a key that is not in the list leaves it unchanged.
Values without(Values values, const QString &key)
{
    values.removeIf([&key](const auto &kv) { return kv.first == key; });
    return values;
}

// Only COM5 and COM12 are there, as two USB adapters.
struct TwoAdapters final : serial::SimulatedSerialDevice
{
    // Returns 2 for any other port, the same code the fixture without adapters gets from
    // failOpenWith(2); COM5 and COM12 go on to the simulated device and open there.
    int open(const std::string &name) override
    {
        if (name != serial::DeviceNameForPort(5) && name != serial::DeviceNameForPort(12)) {
            return 2;
        }
        return SimulatedSerialDevice::open(name);
    }
};

// A program in its own temporary folder. The window holds plain pointers to ticks and store, so it
// is declared after them: members are destroyed in reverse order, and the window goes before what
// it points to and before the folder is removed.
struct App
{
    QTemporaryDir dir;
    FakeTicks ticks;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> form;

    // Read by the device factory at each call, so a window made by restart() finds the same ports
    // as the first one.
    bool adapters = false;

    // Without values no ini file is written at all, which is a true first start;
    // settingsStoredWhenConfirmed relies on this when it checks that Cancel leaves no file behind.
    explicit App(const Values &values = {}, bool withAdapters = false)
        : adapters(withAdapters)
    {
        if (!values.isEmpty()) {
            writeIni(ini(), values);
        }
        start();
    }
    QString ini() const { return dir.filePath("lanetimer.conf"); }
    // Builds store and window on the same paths each time, which is what lets a second start find
    // the files of the first. An earlier window must be gone by now, because replacing the store
    // would leave it with a dangling pointer.
    void start()
    {
        store = std::make_unique<SettingsStore>(ini(), dir.filePath("lanetimer.key"));
        form = std::make_unique<MainWindow>(&ticks, 0,
            AppPaths::forProgramIn(dir.filePath("lanetimer"), {}, dir.path()), store.get(),
            [this]() -> std::unique_ptr<serial::SerialDevice> {
                if (adapters) {
                    return std::make_unique<TwoAdapters>();
                }
                auto d = std::make_unique<serial::SimulatedSerialDevice>();
                // Without adapters every open fails, so no COM port is there, whatever the
                // settings name.
                d->failOpenWith(2);
                return d;
            });
        form->waitForProtocol();
        form->show();
    }
    // Closes as a user would, so whatever the program does on closing happens before the next
    // start. If a settings password is set, the answer to its prompt must be queued before this
    // call, or close() waits for it. The new store reads from the file, not from the old object's
    // memory.
    void restart()
    {
        QVERIFY(form->close());
        form.reset();
        start();
    }
};

// Runs the settings dialog with the given choices, then OK or Cancel.
void answerDialog(
    SettingsDialog *dialog, int target, int port, int alg, const QString &password, bool ok)
{
    // Must be called before the command that opens the dialog: the zero timer fires only once an
    // event loop runs, which is the dialog's own. The choices are captured by copy because this
    // function has returned by then.
    QTimer::singleShot(0, dialog, [=] {
        // Set without a check, unlike port and alg: -1 clears the choice here, which is the case
        // "no target chosen", while -1 for the other two leaves what the dialog shows.
        dialog->targetTimeBox()->setCurrentIndex(target);
        if (port >= 0) {
            dialog->portBox()->setCurrentIndex(port);
        }
        if (alg >= 0) {
            dialog->decodingBox()->setCurrentIndex(alg);
        }
        dialog->passwordEdit()->setText(password);
        dialog->passwordRepeatEdit()->setText(password);
        if (ok) {
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

// Runs the step once the widget shows (a modal dialog opened by the command under test).
void whenShown(QWidget *widget, std::function<void()> step)
{
    // Polls instead of using a zero timer, since the widget may appear only after another dialog
    // has been answered, and a zero timer would already fire in that other dialog's loop. As a
    // child of the widget the timer cannot outlive it.
    auto *poll = new QTimer(widget);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, widget, [poll, widget, step] {
        if (widget->isVisible()) {
            // Stopped before the step runs: a step may open a further modal dialog, whose event
            // loop would otherwise fire this timer again and repeat the step.
            poll->stop();
            // Deleting the timer directly would destroy the lambda that is still running;
            // deleteLater() waits until control is back in an event loop.
            poll->deleteLater();
            step();
        }
    });
    poll->start();
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Sends Qt's standard locations to test folders, so a run does not touch the files of the user
    // who starts it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row gives a file's content and what read() must make of it. Two kinds of trouble are
    // told apart: a key that is missing ends the reading, so later values keep their defaults,
    // while a key with a bad value costs only itself. width, port, alg and limitTime show how far
    // the reading got.
    void reading_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("alg");
        QTest::addColumn<int>("limitTime");
        QTest::newRow("no key") << Values {} << 800 << 2 << 0 << 150000;
        QTest::newRow("all values") << kFull << 900 << 5 << 1 << 180000;
        // Left is the first key, so although Width 900 and Port 5 stand in the file, the defaults
        // 800 and 2 come back.
        QTest::newRow("no Left: nothing is read")
            << without(kFull, "Left") << 800 << 2 << 0 << 150000;
        QTest::newRow("mistyped Alg keeps its own default, reading goes on")
            << with(kFull, "Alg", "eins") << 900 << 5 << 0 << 180000;
        QTest::newRow("damaged Left keeps its own default, reading goes on")
            << with(kFull, "Left", "abc") << 900 << 5 << 1 << 180000;
        // Only LimitTime comes after Splitter: it falls back to 150000 although 180000 is stored,
        // while the values read before the gap stay.
        QTest::newRow("missing Splitter stops there")
            << without(kFull, "Splitter") << 900 << 5 << 1 << 150000;
        // 258 is 256 + 2, so the low byte is the port expected here; compare the 99999999999 of
        // damagedNumberKeepsThePassword, which counts as unreadable.
        QTest::newRow("Port 258 is COM2") << with(kFull, "Port", "258") << 900 << 2 << 1 << 180000;
        QTest::newRow("negative numbers read back")
            << with(kFull, "Left", "-40") << 900 << 5 << 1 << 180000;
        QTest::newRow("Alg 2 reads as 0, reading goes on")
            << with(kFull, "Alg", "2") << 900 << 5 << 0 << 180000;
        QTest::newRow("Alg -1 reads as 0") << with(kFull, "Alg", "-1") << 900 << 5 << 0 << 180000;
    }
    void reading()
    {
        QFETCH(Values, values);
        QFETCH(int, width);
        QFETCH(int, port);
        QFETCH(int, alg);
        QFETCH(int, limitTime);
        QTemporaryDir dir;
        writeIni(dir.filePath("s.conf"), values);
        SettingsStore store(dir.filePath("s.conf"), dir.filePath("s.key"));
        const StoredSettings s = store.read();
        QCOMPARE(s.width, width);
        QCOMPARE(s.port, port);
        QCOMPARE(s.alg, alg);
        QCOMPARE(s.limitTime, limitTime);
    }

    void password_data()
    {
        // The kinds are carried out in password(): 0 removes the entry, 1 empties it, 2 leaves it
        // as written, 3 replaces it with text the store did not write, 4 seals it under another
        // key file. Only 2 may give the password back; the others must read as no password.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << 0 << "";
        QTest::newRow("empty") << 1 << "";
        QTest::newRow("sealed") << 2 << "Geheim";
        QTest::newRow("garbage") << 3 << "";
        QTest::newRow("sealed with another key") << 4 << "";
    }
    void password()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString ini = dir.filePath("s.conf");
        {
            // For kind 4 the password is sealed with other.key, while the store at the end reads
            // with s.key, so the entry is well formed but does not belong to that key.
            SettingsStore store(ini, dir.filePath(kind == 4 ? "other.key" : "s.key"));
            StoredSettings s;
            s.password = "Geheim";
            QVERIFY(store.write(s));
        }
        QSettings raw(ini, QSettings::IniFormat);
        // Holds for each kind, as it is checked before the entry is changed: the password must not
        // stand in the file as plain text.
        QVERIFY(!raw.value("Xren").toString().contains("Geheim"));
        if (kind == 0) {
            raw.remove("Xren");
        } else if (kind == 1) {
            raw.setValue("Xren", "");
        } else if (kind == 3) {
            raw.setValue("Xren", "bm90IGEgc2VhbGVkIHBhc3N3b3Jk");
        }
        // Puts the change on disk, so that the store below reads the altered entry.
        raw.sync();
        SettingsStore store(ini, dir.filePath("s.key"));
        QCOMPARE(store.read().password, expected);
    }

    // One damaged number is told and never costs the password, neither at this start nor
    // through what the next exit writes.
    void damagedNumberKeepsThePassword_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("Left") << "Left" << "abc";
        QTest::newRow("LimitTime") << "LimitTime" << "2:30";
        // Well above 2147483647, the largest 32-bit int, so it is all digits and still cannot be
        // read as a port.
        QTest::newRow("Port out of range") << "Port" << "99999999999";
    }
    // Writes good settings, spoils one key behind the store's back, then follows the values
    // through a read, a write and a second read.
    void damagedNumberKeepsThePassword()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString ini = dir.filePath("s.conf");
        StoredSettings chosen;
        chosen.password = "Geheim";
        chosen.limitTime = 180000;
        chosen.width = 900;
        {
            SettingsStore store(ini, dir.filePath("s.key"));
            QVERIFY(store.write(chosen));
        }
        {
            // The inner scope matters: the QSettings destructor writes the spoilt value out before
            // the next store reads the file.
            QSettings raw(ini, QSettings::IniFormat);
            raw.setValue(key, value);
        }
        SettingsStore store(ini, dir.filePath("s.key"));
        const StoredSettings read = store.read();
        QCOMPARE(read.password, QStringLiteral("Geheim"));
        // Exactly the spoilt key is listed, so one bad value does not make its neighbours count as
        // unreadable.
        QCOMPARE(read.unreadable, QStringList { key });
        QVERIFY(SettingsStore::UnreadableMessage(read.unreadable).contains(key));
        QCOMPARE(read.width, key == "Width" ? 800 : 900);
        // With "2:30" as LimitTime the default 150000 is expected; in the rows for Left and Port
        // the stored 180000 must survive, although both keys come before LimitTime.
        QCOMPARE(read.limitTime, key == "LimitTime" ? 150000 : 180000);
        // Stands for the write at the next exit. It replaces the damaged text with the value
        // read() fell back to, so the second read finds nothing unreadable and still has the
        // password.
        QVERIFY(store.write(read));
        const StoredSettings again = SettingsStore(ini, dir.filePath("s.key")).read();
        QCOMPARE(again.password, QStringLiteral("Geheim"));
        QCOMPARE(again.unreadable, QStringList());
    }

    void keyFileIsPrivate()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath("s.conf"), dir.filePath("s.key"));
        StoredSettings s;
        s.password = "x";
        QVERIFY(store.write(s));
        // Qt reports the rights of a file's owner twice, as Owner and, for the process that owns
        // it, as User. The comparison is exact, so a single right for the group or for others
        // fails it.
        QCOMPARE(QFile::permissions(dir.filePath("s.key")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(QFileInfo(dir.filePath("s.key")).size(), 32);
        // Made under a temporary name and linked into place: nothing else is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({ "s.conf", "s.key" }));
    }

    // A key that cannot be read must not turn the password into "none" at the next start.
    void sealingFailureKeepsTheStoredPassword_data()
    {
        QTest::addColumn<bool>("keyIsAFolder");
        QTest::newRow("key file damaged (0 bytes)") << false;
        QTest::newRow("key file unreadable") << true;
    }
    void sealingFailureKeepsTheStoredPassword()
    {
        QFETCH(bool, keyIsAFolder);
        QTemporaryDir dir;
        const QString key = dir.filePath("s.key");
        StoredSettings s;
        s.password = "Geheim";
        QString sealed;
        {
            SettingsStore store(dir.filePath("s.conf"), key);
            QVERIFY(store.write(s));
            // Remembered as it stands in the file, to prove later that the entry was left alone
            // byte for byte rather than sealed again.
            sealed
                = QSettings(dir.filePath("s.conf"), QSettings::IniFormat).value("Xren").toString();
        }
        QVERIFY(QFile::remove(key));
        if (keyIsAFolder) {
            // A folder in the key's place cannot be read as a file even by root, whom permission
            // bits would not stop.
            QVERIFY(QDir().mkdir(key));
        } else {
            QFile empty(key);
            // Opening for writing is enough to create the file with 0 bytes.
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        SettingsStore store(dir.filePath("s.conf"), key);
        s.password = "Neu";
        s.limitTime = 200000;
        // write() must report the failure and still store what needs no key: below, LimitTime is
        // the new 200000 while "Xren" keeps the old sealed password and not "Neu".
        QVERIFY(!store.write(s));
        const QSettings raw(dir.filePath("s.conf"), QSettings::IniFormat);
        QCOMPARE(raw.value("Xren").toString(), sealed);
        QCOMPARE(raw.value("LimitTime").toInt(), 200000);
    }

    // Compares with asterisks, one for each character, because a style may bring its own mask
    // character, such as a bullet. It covers both fields of the settings dialog and the one of the
    // prompt.
    void passwordFieldsShowStars()
    {
        App app;
        QLineEdit *fields[] = { app.form->settingsDialog()->passwordEdit(),
            app.form->settingsDialog()->passwordRepeatEdit(),
            app.form->passwordPrompt()->findChild<QLineEdit *>("ePass") };
        for (QLineEdit *field : fields) {
            field->setText("Geheim");
            QCOMPARE(field->displayText(), QStringLiteral("******"));
        }
    }

    // The password is taken only when typed the same twice.
    void passwordTypedTwice_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same") << "Geheim"
                              << "Geheim" << true;
        QTest::newRow("typo") << "Geheim"
                              << "Geheinm" << false;
        QTest::newRow("removed in both") << ""
                                         << "" << true;
        QTest::newRow("removed in one") << ""
                                        << "Geheim" << false;
    }
    void passwordTypedTwice()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, accepted);
        App app;
        // A password already in force makes editSettings() ask for it first, and gives the refused
        // rows something to keep: they must end with "Alt".
        app.form->setSettingsPassword("Alt");
        QTimer::singleShot(0, app.form->passwordPrompt(), [&app] {
            auto *edit = app.form->passwordPrompt()->findChild<QLineEdit *>("ePass");
            QTest::keyClicks(edit, "Alt");
            QTest::keyClick(edit, Qt::Key_Return);
        });
        SettingsDialog *dialog = app.form->settingsDialog();
        bool mismatchShown = false;
        // The settings dialog appears only after the prompt has been answered, hence whenShown()
        // here and a zero timer for the prompt, which comes first.
        whenShown(dialog, [&] {
            dialog->passwordEdit()->setText(first);
            dialog->passwordRepeatEdit()->setText(second);
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
            // After a mismatch OK leaves the dialog open. The label has to be looked at now, while
            // its window is visible, and the dialog must be rejected, or editSettings() would not
            // return.
            if (dialog->isVisible()) {
                mismatchShown = dialog->findChild<QLabel *>("PasswordMismatch")->isVisible();
                dialog->reject();
            }
        });
        app.form->editSettings();
        // An accepted empty pair removes the password, so for "removed in both" the expected value
        // is the empty first text and not "Alt".
        QCOMPARE(app.form->settingsPassword(), accepted ? first : QStringLiteral("Alt"));
        QCOMPARE(mismatchShown, !accepted);
    }

    // The dialog is as wide as its texts need with the fonts at hand, never below its design.
    void settingsDialogFitsItsTexts()
    {
        App app({}, true);
        SettingsDialog *dialog = app.form->settingsDialog();
        // The adapters and the choice of the last entry put a real port into the box, so the width
        // is tried with more than "Keine".
        dialog->portBox()->setCurrentIndex(dialog->portBox()->count() - 1);
        dialog->show();
        QVERIFY(dialog->width() >= 149);
        QVERIFY(dialog->height() >= 143);
        QVERIFY(dialog->font().pixelSize() != 10);
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            // Hidden labels, such as a mismatch message that is not due, have no claim to room in
            // the layout and are skipped.
            if (label->isVisible()) {
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            }
        }
        const QFontMetrics metrics(dialog->portBox()->font());
        for (int i = 0; i < dialog->portBox()->count(); ++i) {
            // Strictly wider than the text, as the box also has to draw its frame and arrow.
            QVERIFY2(dialog->portBox()->width()
                    > metrics.horizontalAdvance(dialog->portBox()->itemText(i)),
                qPrintable(dialog->portBox()->itemText(i)));
        }
        dialog->hide();
    }

    void dialogFrameUnderTheButton()
    {
        App app;
        SettingsDialog *dialog = app.form->settingsDialog();
        QPoint frameAt;
        // The position can be read only while the dialog is open, so it is taken inside its event
        // loop. Capturing frameAt by reference works because editSettings() returns only after the
        // reject().
        QTimer::singleShot(0, dialog, [&] {
            frameAt = dialog->frameGeometry().topLeft();
            dialog->reject();
        });
        app.form->editSettings();
        auto *button = app.form->findChild<QToolButton *>("sbEinstellungen");
        // The frame's top left corner belongs at the button's lower edge, 7 pixels to the left of
        // it, in screen coordinates.
        QCOMPARE(frameAt, button->mapToGlobal(QPoint(-7, button->height())));
    }

    // The restored file type decides the extension of the first save, and the content follows it.
    void saveFollowsTheFileType_data()
    {
        // The document row expects RTF content under the suffix doc, so the start of the file is
        // checked and not only its name.
        QTest::addColumn<QString>("filterInd");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("contentStart");
        QTest::newRow("text") << "1"
                              << "txt" << QByteArray("Nr.\tStart");
        QTest::newRow("document") << "2"
                                  << "doc" << QByteArray("{\\rtf");
        QTest::newRow("web page") << "3"
                                  << "html" << QByteArray("<");
    }
    void saveFollowsTheFileType()
    {
        QFETCH(QString, filterInd);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, contentStart);
        App app(with(kFull, "FilterInd", filterInd));
        QCOMPARE(app.form->saveDialog()->defaultSuffix(), suffix);
        // The template goes into the folder start() names as the program's, in each row.
        // QFile::copy() does not overwrite, which is no matter in a fresh folder.
        QVERIFY(QFile::copy(QFINDTESTDATA("../../data/Protokollvorlage.doc"),
            app.dir.filePath("Protokollvorlage.doc")));
        QFileDialog *dialog = app.form->saveDialog();
        const QString folder = app.dir.filePath("out");
        QVERIFY(QDir().mkpath(folder));
        QTimer::singleShot(0, dialog, [dialog, folder] {
            // The proposed name, without an extension typed by the user, in another folder.
            const QString proposed = dialog->selectedFiles().value(0);
            // completeBaseName() cuts only what follows the last dot, so dots inside the name
            // stay. With the suffix gone, the one in the saved name has to come from the dialog's
            // default suffix.
            dialog->selectFile(QDir(folder).filePath(QFileInfo(proposed).completeBaseName()));
            // accept() is protected in QFileDialog but public in QDialog, hence the cast; the call
            // is virtual and still runs the file dialog's own version.
            static_cast<QDialog *>(dialog)->accept();
        });
        app.form->commands().saveProtocolAs();
        const QStringList written = QDir(folder).entryList(QDir::Files);
        QCOMPARE(written, QStringList { DateStamp() + "." + suffix });
        QFile file(QDir(folder).filePath(written.value(0)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll().startsWith(contentStart), qPrintable(written.value(0)));
    }

    // A port the user once chose and that is missing now is named, with the way back; the
    // first start's default port is only tried.
    void missingStoredPortIsTold_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("warning");
        QTest::newRow("first start") << Values {} << "";
        QTest::newRow("COM5 stored, not there") << kFull << "COM5 ist nicht vorhanden";
        // Port 5 is in the file, but without Left the reading ends before it, so the program does
        // not know of a stored port and has nothing to warn about.
        QTest::newRow("reading ended before the port") << without(kFull, "Left") << "";
    }
    void missingStoredPortIsTold()
    {
        QFETCH(Values, values);
        QFETCH(QString, warning);
        App app(values);
        auto *label = app.form->findChild<QLabel *>(QStringLiteral("BarrierWarning"));
        // Compares only as many characters as the row gives, since the message goes on after the
        // port's name. For an empty warning this says nothing, so the visibility below decides.
        QCOMPARE(label->text().left(warning.size()), warning);
        QCOMPARE(label->isVisible(), !warning.isEmpty());
        QCOMPARE(app.form->findChild<QLabel *>(QStringLiteral("PortStatus"))->text(),
            QStringLiteral("Simulation"));
    }

    // Not the program's folder, where the backup is one click away from being overwritten.
    void fileDialogsStartInTheOutputFolder_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open dialog") << false;
        QTest::newRow("save dialog") << true;
    }
    void fileDialogsStartInTheOutputFolder()
    {
        QFETCH(bool, save);
        App app;
        const QString outputs = app.dir.filePath("Dokumente/lanetimer");
        // Must come before the command, which takes the dialog's starting folder from it.
        app.form->commands().setOutputFolder(OutputFolder(outputs));
        QFileDialog *dialog = save ? app.form->saveDialog() : app.form->openDialog();
        QString startedIn;
        whenShown(dialog, [dialog, &startedIn] {
            startedIn = dialog->directory().absolutePath();
            dialog->reject();
        });
        save ? app.form->commands().saveProtocolAs() : app.form->commands().loadProtocol();
        QCOMPARE(startedIn, outputs);
        // The user's alone, like every output in it.
        QCOMPARE(int(QFile::permissions(outputs) & 0x0077), 0);
    }

    // The desktop's opener tells by its exit status whether an application took the file.
    void outputWithoutAnApplicationIsTold_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("opened");
        QTest::newRow("an application took it") << "exit 0" << true;
        QTest::newRow("no application for it") << "exit 3" << false;
        // An empty opener means that no script is written below, so the path given to the window
        // leads to no file.
        QTest::newRow("no opener at all") << "" << false;
    }
    void outputWithoutAnApplicationIsTold()
    {
        QFETCH(QString, opener);
        QFETCH(bool, opened);
        App app;
        app.form->commands().setOutputFolder(OutputFolder(app.dir.filePath("out")));
        const QString script = app.dir.filePath("opener");
        if (!opener.isEmpty()) {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + opener.toUtf8() + "\n");
            // Closed before it is run: Linux refuses to execute a file that is still open for
            // writing.
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        app.form->setDesktopOpener(script);
        app.form->commands().showWebPage();
        const QStringList written = QDir(app.dir.filePath("out")).entryList(QDir::Files);
        QCOMPARE(written.size(), qsizetype(1));
        // Until the opener has ended or failed to start.
        for (QProcess *process : app.form->findChildren<QProcess *>()) {
            // The opener runs as a child process of the window. This returns at once for one that
            // never started, so the row without a script does not hang.
            process->waitForFinished();
        }
        // Lets events that are still queued after the opener's end be handled before the status
        // bar is read.
        QCoreApplication::processEvents();
        QCOMPARE(app.form->statusBar()->currentMessage(),
            OutputWrittenMessage(app.dir.filePath("out/" + written.value(0)), opened));
    }

    void writingEveryValueAndRoundTrip()
    {
        QTemporaryDir dir;
        // Each field gets a value of its own, with a negative position and an umlaut in the
        // password, so a swapped key, a lost sign or a wrong text encoding shows in the
        // comparison.
        StoredSettings s;
        s.left = -5;
        s.top = 7;
        s.width = 1024;
        s.height = 768;
        s.sound = false;
        s.port = 12;
        s.alg = 1;
        s.filterInd = 2;
        s.monitor = 1;
        s.splitter = 280;
        s.limitTime = 200000;
        s.password = "pässwort";
        s.guardOrderMs = 8000;
        s.guardWindowMs = 4000;
        {
            SettingsStore store(dir.filePath("s.conf"), dir.filePath("s.key"));
            QVERIFY(store.write(s));
        }
        QSettings raw(dir.filePath("s.conf"), QSettings::IniFormat);
        // Looks at the raw file as well, since a key missing from both read() and write() could go
        // unnoticed in a round trip.
        for (const char *key : { "Left", "Top", "Width", "Height", "Sound", "Port", "Alg",
                 "FilterInd", "Monitor", "Splitter", "LimitTime", "Xren", "Barriers/GuardOrder",
                 "Barriers/GuardWindow" }) {
            QVERIFY2(raw.contains(key), key);
        }
        SettingsStore store(dir.filePath("s.conf"), dir.filePath("s.key"));
        QVERIFY(store.read() == s);
        // A guard time that cannot be read leaves that barrier unguarded.
        raw.setValue("Barriers/GuardOrder", "-5");
        raw.sync();
        // The -5 costs only its own guard time: order becomes 0, while window keeps its 4000.
        QCOMPARE(store.read().guardOrderMs, 0);
        QCOMPARE(store.read().guardWindowMs, 4000);
    }

    void monitorBeyondTheScreensIsReset()
    {
        // Relies on the test running where there is no screen number 3.
        App app(with(kFull, "Monitor", "3"));
        QCOMPARE(app.form->currentSettings().monitor, 0);
    }

    // target is an index into the list of times, which runs from 1:00 in steps of 10 seconds:
    // index 3 is 60 + 30 = 90 s, or 90000 ms and "1:30", and index 24 is 60 + 240 = 300 s, or
    // "5:00". portAfter 0 stands for "Keine".
    void settingsCommand_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("portEntry");
        QTest::addColumn<int>("alg");
        QTest::addColumn<int>("limitAfter");
        QTest::addColumn<QString>("captionAfter");
        QTest::addColumn<int>("portAfter");
        QTest::addColumn<int>("algAfter");
        // Each choice differs from the state before (1:00, COM12, algorithm 1), so anything taken
        // over in spite of Cancel would show.
        QTest::newRow("cancel changes nothing")
            << false << 0 << "COM12" << 1 << 150000 << "2:30" << 2 << 0;
        QTest::newRow("Keine drops the algorithm")
            << true << 3 << "Keine" << 1 << 90000 << "1:30" << 0 << 0;
        QTest::newRow("COM12") << true << 24 << "COM12" << 1 << 300000 << "5:00" << 12 << 1;
        QTest::newRow("no target chosen keeps it")
            << true << -1 << "COM5" << 0 << 150000 << "2:30" << 5 << 0;
    }
    void settingsCommand()
    {
        QFETCH(bool, ok);
        QFETCH(int, target);
        QFETCH(QString, portEntry);
        QFETCH(int, alg);
        QFETCH(int, limitAfter);
        QFETCH(QString, captionAfter);
        QFETCH(int, portAfter);
        QFETCH(int, algAfter);
        App app({}, true);
        SettingsDialog *dialog = app.form->settingsDialog();
        int portIndex = -1;
        for (int i = 0; i < dialog->portBox()->count(); ++i) {
            // Compares the first word only, because an entry may carry a description after the
            // port's name.
            if (dialog->portBox()->itemText(i).section(' ', 0, 0) == portEntry) {
                portIndex = i;
            }
        }
        QVERIFY2(portIndex >= 0, qPrintable(portEntry));
        answerDialog(dialog, target, portIndex, alg, QString(), ok);
        app.form->editSettings();
        const StoredSettings s = app.form->currentSettings();
        QCOMPARE(s.limitTime, limitAfter);
        QCOMPARE(app.form->findChild<QLabel *>("eBedienung")->text(), captionAfter);
        QCOMPARE(s.port, portAfter);
        QCOMPARE(s.alg, algAfter);
        // Connected only after OK with a real port. A cancelled dialog leaves port 2, which the
        // two adapters do not offer.
        QCOMPARE(app.form->station()->comPort()->isConnected(), ok && portAfter != 0);
    }

    void dialogLists()
    {
        // 55000 ms lies below the first entry, 1:00, so no entry matches and the box must show no
        // choice instead of the nearest one.
        App app(with(kFull, "LimitTime", "55000"));
        SettingsDialog *dialog = app.form->settingsDialog();
        // From 1:00 to 5:00 are 240 seconds, which makes 24 steps of 10 seconds and 25 entries.
        QCOMPARE(dialog->targetTimeBox()->count(), 25);
        QCOMPARE(dialog->targetTimeBox()->itemText(0), QStringLiteral("1:00"));
        QCOMPARE(dialog->targetTimeBox()->itemText(24), QStringLiteral("5:00"));
        QCOMPARE(dialog->targetTimeBox()->currentIndex(), -1);
        QCOMPARE(dialog->portBox()->itemText(0), QStringLiteral("Keine"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Einstellungen"));
    }

    // "Zentrale..." below the design's controls: its fields reach the settings file with OK (the
    // passwords sealed), come back at the next start, and a cancelled dialog changes nothing.
    void centralSettingsRoundTrip()
    {
        CentralSettings typed;
        // A socket folder that is not there: the sender fails at once and waits.
        typed.host = QStringLiteral("/nonexistent-lanetimer-socket");
        typed.port = 6543;
        typed.database = QStringLiteral("kette");
        typed.user = QStringLiteral("filiale_17");
        typed.password = QStringLiteral("geheim \"1\"");
        typed.sslMode = QStringLiteral("verify-full");
        // Quotes, angle brackets, an umlaut and characters beyond Latin-1 try the escaping and
        // encoding of the ini file.
        typed.site = QStringLiteral("Köln <Hbf> \"Süd\" 東京");
        typed.lane = QStringLiteral("Linie 2");
        typed.reportUser = QStringLiteral("auswertung");
        typed.reportPassword = QStringLiteral("les3n");

        App app;
        // Asked anew each time: a restart makes new dialogs.
        const auto central = [&app] { return app.form->settingsDialog()->centralDialog(); };
        // Without a central host configured there is no status yet; it must appear once the
        // settings are taken.
        QVERIFY(!app.form->centralStatus());
        // Drives two nested modal dialogs. Both steps are queued first; then the settings dialog
        // opens, its step clicks the "Zentrale" button, and that click returns only when the inner
        // step has filled the fields and pressed OK. ok therefore decides only about the outer
        // dialog.
        const auto runCentral = [&](const std::function<void()> &fill, bool ok) {
            SettingsDialog *dialog = app.form->settingsDialog();
            whenShown(dialog->centralDialog(), [=] {
                fill();
                central()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
            whenShown(dialog, [=] {
                QTest::mouseClick(dialog->centralButton(), Qt::LeftButton);
                if (ok) {
                    dialog->accept();
                } else {
                    dialog->reject();
                }
            });
            app.form->editSettings();
        };
        runCentral(
            [&] {
                central()->hostEdit()->setText(typed.host);
                central()->portBox()->setValue(typed.port);
                central()->databaseEdit()->setText(typed.database);
                central()->userEdit()->setText(typed.user);
                central()->passwordEdit()->setText(typed.password);
                central()->sslModeBox()->setCurrentIndex(
                    central()->sslModeBox()->findData(typed.sslMode));
                central()->siteEdit()->setText(typed.site);
                central()->laneEdit()->setText(typed.lane);
                central()->reportUserEdit()->setText(typed.reportUser);
                central()->reportPasswordEdit()->setText(typed.reportPassword);
                QCOMPARE(central()->passwordEdit()->displayText(),
                    QString(typed.password.size(), QLatin1Char('*')));
                QCOMPARE(central()->reportPasswordEdit()->displayText(), QStringLiteral("*****"));
            },
            true);
        QCOMPARE(app.form->centralSettings(), typed);
        QVERIFY(app.form->centralStatus());
        QFile file(app.ini());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        // Searches for the part without the quotes, because the ini format would escape those and
        // a search for the whole password could miss it.
        QVERIFY(!raw.contains("geheim"));
        QVERIFY(!raw.contains("les3n"));
        // A second store, opened on the same file and key, shows that the values are on disk and
        // can be unsealed, not merely held by the window.
        QCOMPARE(CentralSettingsStore(app.ini(),
                     CentralCommand::passwordSeal(app.dir.filePath("lanetimer.key")))
                     .read(),
            typed);

        app.restart();
        QCOMPARE(app.form->centralSettings(), typed);
        QVERIFY(app.form->centralStatus());
        // Changed in "Zentrale", then "Abbrechen" in the settings: nothing is taken.
        QString shownSite;
        runCentral(
            [&] {
                // Reads the field before anything is changed, to see that the dialog was filled
                // from the stored settings after the restart.
                shownSite = central()->siteEdit()->text();
                central()->laneEdit()->setText(QStringLiteral("Linie 3"));
            },
            false);
        QCOMPARE(shownSite, typed.site);
        QCOMPARE(app.form->centralSettings(), typed);
    }

    // "Auswertung": the business day's start and the segments' targets are taken with the
    // settings' OK, kept in the file at once (no close needed), and read back as they were; a
    // value that cannot be read takes its default alone.
    void figureSettingsRoundTrip()
    {
        App app;
        // Works like runCentral: the inner dialog is confirmed each time, and ok decides whether
        // the settings dialog takes over its values.
        const auto runFigures = [&](int dayStartMinute, int time1Index, bool ok) {
            SettingsDialog *dialog = app.form->settingsDialog();
            FigureSettingsDialog *figures = dialog->figuresDialog();
            whenShown(figures, [=] {
                figures->dayStartEdit()->setTime(QTime(0, 0).addSecs(dayStartMinute * 60));
                figures->time1TargetBox()->setCurrentIndex(time1Index);
                // Derives the guard time from the day start to save a parameter: 180 minutes give
                // 18000, the value expected for the barrier guard below.
                figures->guardOrderBox()->setValue(dayStartMinute * 100);
                figures->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
            whenShown(dialog, [=] {
                QTest::mouseClick(dialog->figuresButton(), Qt::LeftButton);
                ok ? dialog->accept() : dialog->reject();
            });
            app.form->editSettings();
        };
        QCOMPARE(app.form->figureSettings(), FigureSettings());
        QCOMPARE(app.form->station()->barrierGuard(), BarrierGuardSettings());
        runFigures(3 * 60, 3, true);
        FigureSettings expected;
        expected.dayStartMinute = 180;
        expected.time1TargetMs = 30000;
        const BarrierGuardSettings guard { 18000, 0 };
        QCOMPARE(app.form->figureSettings(), expected);
        QCOMPARE(app.form->station()->barrierGuard(), guard);
        // In the file before any close: a kill now loses nothing.
        QCOMPARE(FigureSettingsStore(app.ini()).read(), expected);
        QCOMPARE(app.store->read().guardOrderMs, 18000);
        // 60 minutes would mean a guard time of 6000 and index 0 another target; after the Cancel
        // the earlier values must still hold.
        runFigures(60, 0, false);
        QCOMPARE(app.form->figureSettings(), expected);
        QCOMPARE(app.form->station()->barrierGuard(), guard);
        app.restart();
        QCOMPARE(app.form->figureSettings(), expected);
        QCOMPARE(app.form->station()->barrierGuard(), guard);

        // A temporary object: its destructor writes the damaged value at the end of this
        // statement, before the store below reads.
        QSettings(app.ini(), QSettings::IniFormat).setValue("Figures/BusinessDayStart", "abc");
        FigureSettings damaged = expected;
        damaged.dayStartMinute = 0;
        QCOMPARE(FigureSettingsStore(app.ini()).read(), damaged);
    }

    void passwordSetInTheDialogGuardsTheClose()
    {
        App app;
        // Index 9 is 60 + 90 = 150 s, the default target, and port 0 is "Keine", so the password
        // is the one change that matters here.
        answerDialog(app.form->settingsDialog(), 9, 0, -1, QStringLiteral("Geheim"), true);
        app.form->editSettings();
        QCOMPARE(app.form->settingsPassword(), QStringLiteral("Geheim"));
        // First with the wrong case, which must leave the window open, then correctly. Each
        // close() asks anew, so each needs its own queued answer.
        for (const char *typed : { "geheim", "Geheim" }) {
            QTimer::singleShot(0, app.form->passwordPrompt(), [&app, typed] {
                auto *edit = app.form->passwordPrompt()->findChild<QLineEdit *>("ePass");
                QTest::keyClicks(edit, QString::fromLatin1(typed));
                QTest::keyClick(edit, Qt::Key_Return);
            });
            const bool closed = app.form->close();
            QCOMPARE(closed, QByteArray(typed) == "Geheim");
            QCOMPARE(app.form->isVisible(), !closed);
        }
    }

    // OK in the settings stores them at once: a program killed afterwards, which never
    // reaches its close, starts again with them.
    void settingsStoredWhenConfirmed_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Abbrechen") << false;
    }
    void settingsStoredWhenConfirmed()
    {
        QFETCH(bool, ok);
        App app;
        answerDialog(app.form->settingsDialog(), 3, 0, -1, QStringLiteral("Geheim"), ok);
        app.form->editSettings();
        // The file did not exist before, so its mere existence shows whether anything was stored.
        QCOMPARE(QFile::exists(app.ini()), ok);
        if (!ok) {
            return;
        }
        // Read while the window is still open, so what is found cannot come from the writing at
        // close.
        SettingsStore store(app.ini(), app.dir.filePath("lanetimer.key"));
        const StoredSettings stored = store.read();
        QCOMPARE(stored.password, QStringLiteral("Geheim"));
        QCOMPARE(stored.limitTime, int(app.form->station()->lane()->limitTime()));
        // Index 3 is 1:30. Without this check the comparison above would also hold if the choice
        // had been ignored on both sides.
        QVERIFY(stored.limitTime != 150000);
        QCOMPARE(stored.port, 0);
        QCOMPARE(stored, app.form->currentSettings());
    }

    // Serve cars, close, start again: the protocol and the settings are back.
    void restartKeepsProtocolAndSettings()
    {
        App app;
        answerDialog(app.form->settingsDialog(), 0, 0, -1, QStringLiteral("Geheim"), true);
        app.form->editSettings();
        for (int car = 0; car < 3; ++car) {
            // One car is four clicks with 20 seconds after each. From B1 to B3 three of these
            // pass, 60 seconds, which is the "1:00" expected as total; the fourth lies before the
            // next car.
            for (const char *b : { "B1", "Bno1", "B2", "B3" }) {
                QTest::mouseClick(app.form->findChild<QPushButton *>(b), Qt::LeftButton);
                app.ticks.advance(20000);
            }
        }
        // Queued before restart(), because closing asks for the password chosen above.
        QTimer::singleShot(0, app.form->passwordPrompt(), [&app] {
            auto *edit = app.form->passwordPrompt()->findChild<QLineEdit *>("ePass");
            QTest::keyClicks(edit, "Geheim");
            QTest::keyClick(edit, Qt::Key_Return);
        });
        app.restart();
        // The header counts as a row: 1 + 3 cars. Row 0 is the header, so row 3 below is the last
        // car.
        QCOMPARE(app.form->station()->table()->rowCountWithHeader(), 4);
        QCOMPARE(
            app.form->station()->table()->cell(ProtocolTable::ColTotal, 3), QStringLiteral("1:00"));
        QCOMPARE(app.form->station()->lane()->carsTotal(), 3);
        // This "1:00" is the target time, index 0 of the list, and not the cars' total, which
        // happens to be the same.
        QCOMPARE(app.form->findChild<QLabel *>("eBedienung")->text(), QStringLiteral("1:00"));
        QCOMPARE(app.form->settingsPassword(), QStringLiteral("Geheim"));
        QCOMPARE(app.form->currentSettings().port, 0);
        // The loaded backup enables the protocol commands at once.
        QVERIFY(app.form->findChild<QToolButton *>("sbSave")->isEnabled());
        QVERIFY(app.form->findChild<QToolButton *>("sbInet")->isEnabled());
    }
};

// The class with Q_OBJECT stands in this source file, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
