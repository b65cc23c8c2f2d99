#pragma once

#include <QMetaType>
#include <QString>

// Why the car history could not do what was asked. The history reports the problem; the app
// says it in the user's words.
enum class HistoryProblem {
    None,
    // Another program holds the store's lock (see CarHistory::busy()).
    Locked,
    DiskFull,
    ReadOnly,
    NotADatabase,
    Corrupt,
    CannotOpen,
    // Written by a newer version of the program: left as it is.
    NewerVersion,
    // A database of another program.
    ForeignFile,
    NotOpen,
    // The file was deleted while the store had it open.
    FileMissing,
    // No stored protocol has the id (HistoryError::protocolId).
    ProtocolMissing,
    // The staged protocol a load's adoption names is gone.
    StagedProtocolMissing,
    // The protocol to reopen is not an archived one.
    NotArchived,
    // Cars to write, and no protocol to write them into.
    NoCurrentProtocol,
    // The car to bring back is not a removed one (any more).
    CarNotRemoved,
    // Anything else SQLite refused; HistoryError::detail holds its message.
    Failed,
};

struct HistoryError
{
    HistoryProblem problem = HistoryProblem::None;
    // The protocol a ProtocolMissing is about.
    qint64 protocolId = 0;
    // SQLite's own message, where it said one: for Failed, and for the log.
    QString detail;

    bool isError() const { return problem != HistoryProblem::None; }
    bool operator==(const HistoryError &o) const
    {
        return problem == o.problem && protocolId == o.protocolId && detail == o.detail;
    }
    bool operator!=(const HistoryError &o) const { return !(*this == o); }
};

// SQLite's result code (primary or extended) and message as the problem they mean.
HistoryError historyErrorOf(int sqliteCode, const QString &message);

// The problem's name and details, for logs and test failures; never shown to the user.
QString describe(const HistoryError &error);

Q_DECLARE_METATYPE(HistoryProblem)
Q_DECLARE_METATYPE(HistoryError)
