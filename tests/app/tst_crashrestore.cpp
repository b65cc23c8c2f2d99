// The real program, killed at random moments while it serves simulated cars, restores at its
// next start the protocol it had after its last completed event.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Trial
{
    QByteArray lastStored;  // "rows hash" of the last "C" line
    QByteArray beingStored; // of a "P" line after it, if the kill came during that commit
    int storedChanges = 0;
};

Trial readLines(const QByteArray &output)
{
    Trial t;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("C ")) {
            t.lastStored = line.mid(2);
            t.beingStored.clear();
            ++t.storedChanges;
        } else if (line.startsWith("P ")) {
            t.beingStored = line.mid(2);
        }
    }
    return t;
}

} // namespace

class TestCrashRestore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_program;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

private slots:
    void initTestCase()
    {
        // A copy of its own, so that no backup or help file beside the built program plays in.
        m_program = m_dir.filePath(QStringLiteral("lanetimer"));
        QVERIFY(QFile::copy(QStringLiteral(LANETIMER_EXECUTABLE), m_program));
    }

    void killedAtRandomMomentsLosesNoEvent()
    {
        // Twenty trials, fewer where the program starts slowly (a sanitizer build): the test
        // stops starting new ones after 40 s, with three at least.
        QRandomGenerator random(20261215);
        QElapsedTimer elapsed;
        elapsed.start();
        int trials = 0;
        int maxRows = 0;
        int killedMidCommit = 0;
        for (; trials < 20 && (trials < 3 || elapsed.elapsed() < 40000); ++trials) {
            QProcess child;
            child.setProcessEnvironment(environment());
            child.setWorkingDirectory(m_dir.path());
            child.start(m_program,
                { QStringLiteral("--drive-simulated-cars=%1").arg(random.generate()) });
            QVERIFY(child.waitForStarted());
            // Let it store between 1 and 300 changes, then kill it wherever it is.
            const int changes = 1 + int(random.bounded(300u));
            QByteArray output;
            while (output.count("\nC ") < changes) {
                QVERIFY2(child.waitForReadyRead(10000), "the child stopped reporting");
                output += child.readAllStandardOutput();
            }
            QTest::qSleep(int(random.bounded(20u)));
            child.kill();
            QVERIFY(child.waitForFinished(5000));
            output += child.readAllStandardOutput();
            const Trial t = readLines(output);
            QVERIFY(t.storedChanges > 0);

            QProcess restart;
            restart.setProcessEnvironment(environment());
            restart.setWorkingDirectory(m_dir.path());
            restart.start(m_program, { QStringLiteral("--describe-protocol") });
            QVERIFY(restart.waitForFinished(20000));
            const QByteArray restored = restart.readAllStandardOutput().trimmed();
            QVERIFY2(restored.startsWith("R "), restored.constData());
            const QByteArray state = restored.mid(2);
            if (!t.beingStored.isEmpty() && state == t.beingStored) {
                ++killedMidCommit;
            } else {
                QCOMPARE(state, t.lastStored);
            }
            maxRows = qMax(maxRows, state.split(' ').first().toInt());
        }
        qInfo("%d trials, %d killed between a commit and its report, protocols up to %d rows",
            trials, killedMidCommit, maxRows);
    }
};

QTEST_GUILESS_MAIN(TestCrashRestore)
#include "tst_crashrestore.moc"
