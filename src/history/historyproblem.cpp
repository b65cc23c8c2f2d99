/*
 * Turns an SQLite result code and its message into one of the history's own problems, and writes
 * such a problem as a line of text with its protocol and detail.
 */
#include "historyproblem.h"

#include <iterator>

#include <sqlite3.h>

// The first match wins, so a message can outrank a code tested further down: SQLITE_CANTOPEN with
// "locked" in its message becomes Locked. An extended code such as 517 gives 517 & 0xff = 5,
// SQLITE_BUSY, and is Locked too.
HistoryError historyErrorOf(int sqliteCode, const QString &message)
{
    // Extended codes name their primary code in the low byte. Some failures arrive with a
    // generic code and say what they are only in their message.
    const int code = sqliteCode & 0xff;
    HistoryError error;
    error.detail = message;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED || message.contains(QLatin1String("locked"))) {
        error.problem = HistoryProblem::Locked;
    } else if (code == SQLITE_FULL || message.contains(QLatin1String("full"))) {
        error.problem = HistoryProblem::DiskFull;
    } else if (code == SQLITE_READONLY || code == SQLITE_PERM
        || message.contains(QLatin1String("readonly"))) {
        error.problem = HistoryProblem::ReadOnly;
    } else if (code == SQLITE_NOTADB || message.contains(QLatin1String("not a database"))) {
        error.problem = HistoryProblem::NotADatabase;
    } else if (code == SQLITE_CORRUPT || message.contains(QLatin1String("malformed"))) {
        error.problem = HistoryProblem::Corrupt;
    } else if (code == SQLITE_CANTOPEN) {
        error.problem = HistoryProblem::CannotOpen;
    } else {
        error.problem = HistoryProblem::Failed;
    }
    return error;
}

QString describe(const HistoryError &error)
{
    // Indexed by the enum's value, so the names must stand in the order of HistoryProblem.
    static const char *const names[] = { "None", "Locked", "DiskFull", "ReadOnly", "NotADatabase",
        "Corrupt", "CannotOpen", "NewerVersion", "ForeignFile", "NotOpen", "FileMissing",
        "ProtocolMissing", "StagedProtocolMissing", "NotArchived", "NoCurrentProtocol",
        "CarNotRemoved", "Failed" };
    // Catches a missing name, not a swapped one, and relies on Failed being the last value.
    static_assert(std::size(names) == size_t(HistoryProblem::Failed) + 1);
    QString text = QString::fromLatin1(names[int(error.problem)]);
    if (error.protocolId != 0) {
        text += QStringLiteral(" (protocol %1)").arg(error.protocolId);
    }
    // Appended after arg() has run, so a %1 inside the detail stays as it is.
    if (!error.detail.isEmpty()) {
        text += QStringLiteral(": ") + error.detail;
    }
    return text;
}
