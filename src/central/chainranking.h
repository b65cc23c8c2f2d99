#pragma once

#include "centralconnection.h"
#include "centralsettings.h"
#include "stats/ranking.h"

#include <QDate>
#include <QObject>

#include <memory>
#include <vector>

struct ChainReport;

// The chain's sites ranked over a range of days, as the centre answered, or why it could not.
struct ChainRanking
{
    // None when the sites are the answer; otherwise what stood in the way (the server's own
    // words in detail, and for SchemaTooOld the version found and the one needed).
    CentralProblem problem = CentralProblem::None;
    QString detail;
    int schemaVersion = 0;
    QDate from;
    QDate to;
    // The sites that had cars, ranked as the chain report ranks them; this site marked own.
    std::vector<Ranking::Group> sites;

    // This site's place (1 for the first), 0 when it had no cars in the range.
    int ownPlace() const;
};

// The ranking of a chain report's sites, `site` marked as the viewer's own.
std::vector<Ranking::Group> SitesOf(const ChainReport &report, const QString &site);

// Asks the centre on the calling thread, with a connection of its own that is closed again: the
// report login's (see CentralSettings::forReport), the chain report's figures and rule.
ChainRanking ReadChainRanking(
    const CentralSettings &settings, const QDate &from, const QDate &to, double conspicuousShare);

// Asks the centre for rankings on a thread of its own, so that a window never waits for the
// network: a question goes out at once, an older one still on its way is answered but dropped.
// The answers are plain values.
class ChainRankingReader : public QObject
{
    Q_OBJECT

public:
    explicit ChainRankingReader(QObject *parent = nullptr);
    // Waits for a question on its way (at most a connection attempt and a statement).
    ~ChainRankingReader() override;

    void ask(const CentralSettings &settings, const QDate &from, const QDate &to,
        double conspicuousShare);
    // Drops the answer to the question on its way, if any.
    void forget();
    // A question is on its way.
    bool busy() const { return m_asked != m_answered; }

signals:
    void answered(const ChainRanking &ranking);

private:
    struct Question;
    std::vector<std::shared_ptr<Question>> m_onTheirWay;
    quint64 m_asked = 0;
    quint64 m_answered = 0;
};
