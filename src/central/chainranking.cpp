/*
 * Reads the chain's ranking from the central database and hands it back as plain values, either on
 * the calling thread or through a reader that starts a thread per question. ask() copies its input
 * into a Question, the thread fills in the answer, and the finished handler, back on the reader's
 * own thread, emits or drops it. Two counters shared by ask(), forget() and that handler decide
 * which.
 */
#include "chainranking.h"

#include "centralcars.h"
#include "centralschema.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>

#include <algorithm>

namespace {

// Qt keeps connections by name for the whole program, and several reads can run at once, so each
// takes a fresh number.
QAtomicInteger<quint64> connectionCounter;

} // namespace

int ChainRanking::ownPlace() const
{
    for (const Ranking::Group &site : sites) {
        if (site.own) {
            return site.rank;
        }
    }
    return 0;
}

std::vector<Ranking::Group> SitesOf(const ChainReport &report, const QString &site)
{
    std::vector<Ranking::Group> sites;
    sites.reserve(size_t(report.ranking.size()));
    for (const SiteFigures &s : report.ranking) {
        Ranking::Group g;
        g.rank = s.rank;
        g.name = s.site;
        g.cars = s.figures.count;
        g.withinTarget = s.figures.withinTarget;
        g.meanMs = s.figures.meanMs;
        g.p90Ms = s.figures.p90Ms;
        g.leftOut = s.leftOut;
        g.conspicuous = s.conspicuous;
        // Compared letter for letter, case included; without a match no row is marked and
        // ownPlace() returns 0.
        g.own = s.site == site;
        sites.push_back(g);
    }
    return sites;
}

ChainRanking ReadChainRanking(
    const CentralSettings &settings, const QDate &from, const QDate &to, double conspicuousShare)
{
    ChainRanking ranking;
    ranking.from = from;
    ranking.to = to;
    const auto failed = [&ranking](const QSqlError &error) {
        ranking.problem = classifyCentralError(error);
        ranking.detail = error.text();
    };
    const QString name
        = QStringLiteral("lanetimer-chain-ranking-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = openCentralDatabase(settings.forReport(), name);
        if (!db.isOpen()) {
            failed(db.lastError());
        } else {
            QString error;
            const int version = CentralSchema::version(db, &error);
            if (version < 0) {
                failed(QSqlError(QString(), error, QSqlError::StatementError));
            } else if (version < CentralSchema::kReportVersion) {
                ranking.problem = CentralProblem::SchemaTooOld;
                ranking.schemaVersion = version;
                ranking.detail = QString::number(CentralSchema::kReportVersion);
            } else if (const auto report
                = loadChainReport(db, from, to, &error, conspicuousShare)) {
                ranking.sites = SitesOf(*report, settings.site);
            } else {
                failed(QSqlError(QString(), error, QSqlError::StatementError));
            }
            db.close();
        }
    }
    // The block above ends first so that db is gone by now: Qt wants no handle left on a
    // connection that is removed.
    QSqlDatabase::removeDatabase(name);
    return ranking;
}

struct ChainRankingReader::Question
{
    quint64 id = 0;
    CentralSettings settings;
    QDate from;
    QDate to;
    double conspicuousShare = 0;
    ChainRanking answer;
    QThread *thread = nullptr;
};

ChainRankingReader::ChainRankingReader(QObject *parent)
    : QObject(parent)
{
}

ChainRankingReader::~ChainRankingReader()
{
    // The connection is cut first because the finished handler also deletes the thread and erases
    // from the list walked here.
    for (const auto &question : m_onTheirWay) {
        question->thread->disconnect(this);
        question->thread->wait();
        delete question->thread;
    }
}

void ChainRankingReader::ask(
    const CentralSettings &settings, const QDate &from, const QDate &to, double conspicuousShare)
{
    auto question = std::make_shared<Question>();
    question->id = ++m_asked;
    question->settings = settings;
    question->from = from;
    question->to = to;
    question->conspicuousShare = conspicuousShare;
    // Only values cross: the thread holds its copy of the question and fills in the answer.
    question->thread = QThread::create([question] {
        question->answer = ReadChainRanking(
            question->settings, question->from, question->to, question->conspicuousShare);
    });
    question->thread->setObjectName(QStringLiteral("chain ranking"));
    connect(question->thread, &QThread::finished, this, [this, question] {
        // finished is emitted from the thread while it is still ending, so it is waited for before
        // the delete.
        question->thread->wait();
        delete question->thread;
        question->thread = nullptr;
        m_onTheirWay.erase(std::find(m_onTheirWay.begin(), m_onTheirWay.end(), question));
        // With questions 1 and 2 asked, m_asked is 2: answer 1 is dropped whenever it comes, and
        // answer 2 is emitted unless forget() has already set m_answered to 2.
        if (question->id == m_asked && m_answered != m_asked) {
            m_answered = m_asked;
            emit answered(question->answer);
        }
    });
    m_onTheirWay.push_back(question);
    question->thread->start();
}

void ChainRankingReader::forget()
{
    // busy() turns false at once, but the thread runs on; its finished handler still cleans up and
    // merely emits nothing.
    m_answered = m_asked;
}
