#pragma once

#include "central/centralsettings.h"
#include "stats/ranking.h"

#include <QWidget>

#include <functional>
#include <memory>

class CarSource;
class ChainRankingReader;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTableView;
class QThread;
class RankingTable;
struct ChainRanking;

// The window "Filialvergleich": a day, a week or a month, and in it the chain's sites ranked,
// this site set apart; without a central database the site's own days and dayparts of it,
// ranked by the same rule. It only wires: the centre is asked by a ChainRankingReader, the
// site's cars are read and summed up on a thread of their own; nothing here waits for either.
class RankingWindow : public QWidget
{
    Q_OBJECT

public:
    using TargetMs = std::function<qint64()>;
    using Today = std::function<QDate()>;

    // The dayparts and the share that makes a group "auffällig" are read from settingsFile (the
    // defaults without one).
    RankingWindow(const CarSource *source, TargetMs target, const QString &settingsFile,
        Today today, QWidget *parent = nullptr);
    ~RankingWindow() override;

    // Complete settings rank the chain's sites; incomplete ones the site's own days.
    void setCentralSettings(const CentralSettings &settings);
    bool showsChain() const;
    // The span that holds `day`; ranked at once while the window is shown.
    void setSpan(Ranking::Span span, const QDate &day);
    Ranking::Span span() const;
    Ranking::DayRange range() const;

    RankingTable *sites() const { return m_sites; }
    RankingTable *days() const { return m_days; }
    RankingTable *dayparts() const { return m_dayparts; }
    RankingTable *shifts() const { return m_shifts; }
    // What the window says above the tables: why the centre gave no ranking, or that there were
    // no cars; empty when the ranking stands as it is.
    QString message() const;
    // True while a ranking asked for is on its way.
    bool busy() const;

    // "Dienstag, 08.12.2026", "Woche 50/2026 (07.12.–13.12.2026)", "Dezember 2026".
    static QString SpanText(Ranking::Span span, const QDate &day);
    // A ranking's column titles in the user's language, in RankingTable's column order; the
    // name's column keeps the title the window gave its table.
    static QStringList RankingTitles();
    // Why the centre gave no ranking, in the user's words.
    static QString ProblemText(const ChainRanking &ranking);

public slots:
    void refresh();

signals:
    // A ranking (or why there is none) has been put on show.
    void rankingShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct LocalJob;
    void showChainRanking(const ChainRanking &ranking);
    void showLocalRanking(const std::shared_ptr<LocalJob> &job);
    void showMessage(const QString &text, const QString &detail = QString());
    void showBusy(bool busy);
    void updateHeadline(const QString &place = QString());
    double conspicuousShare() const;
    QTableView *makeTable(RankingTable *model, const QString &name);

    const CarSource *m_source;
    TargetMs m_target;
    QString m_settingsFile;
    Today m_today;
    CentralSettings m_central;

    QComboBox *m_span = nullptr;
    QDateEdit *m_day = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_rule = nullptr;
    QProgressBar *m_progress = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_chainPage = nullptr;
    QWidget *m_localPage = nullptr;
    RankingTable *m_sites;
    RankingTable *m_days;
    RankingTable *m_dayparts;
    RankingTable *m_shifts;

    ChainRankingReader *m_reader;
    // The site's own ranking asked for last; older ones still running are dropped when they end.
    std::shared_ptr<LocalJob> m_pending;
    QList<QThread *> m_running;
};
