#pragma once

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

class LaneModel;
class ProtocolTable;

// The commands that replace or delete protocol rows. They keep the lane and the table
// consistent: when rows of cars still in the lane go (a load, or a deletion that reaches them),
// the lane stops following those cars with a reset; deleting finished rows keeps the queue.
namespace ProtocolCommands {

// Replaces the table by the file's rows. False when the file could not be read whole; the table
// then holds the rows read so far and nothing is renumbered.
bool LoadProtocol(LaneModel &lane, const QString &fileName);

// The delete commands ask for the password only when the current row has a start time.
bool EraseNeedsPassword(const ProtocolTable &table, const QString &password);
enum EraseTag { EraseCurrentRow = 1, EraseRowsWithoutTotal = 2 };
void EraseRows(LaneModel &lane, int tag);

// A new, empty protocol and an empty lane.
void NewProtocol(LaneModel &lane);

// A new protocol for a new day. The cars still in the lane go on being served: their rows
// become the first rows of the new protocol.
void StartNextDayProtocol(LaneModel &lane);

} // namespace ProtocolCommands

// "Neues Protokoll jeden Tag": when on, the first event of a day other than the protocol's own
// closes the protocol and starts the next day's before the event is applied.
class DailyProtocolRule : public QObject
{
    Q_OBJECT

public:
    // The rule belongs to the lane. today is the local date now (tests fix it).
    DailyProtocolRule(LaneModel *lane, std::function<QDate()> today);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    // The day of the protocol in the table; a new protocol takes the day it was started on.
    QDate protocolDay() const { return m_protocolDay; }
    void setProtocolDay(const QDate &day) { m_protocolDay = day; }

private:
    void checkDay();

    LaneModel *m_lane;
    std::function<QDate()> m_today;
    QDate m_protocolDay;
    bool m_enabled = false;
};

// The program file's name up to its first dot, every character after the first in lower case.
QString ApplicationTitle(const QString &programFilePath);

// Beside the program when its folder is writable, else in the fallback folder.
QString BackupFileName(
    const QString &programDir, const QString &applicationTitle, const QString &fallbackDir);

// The backup is written when the row count changed since it was last written.
class BackupSchedule
{
public:
    bool due(int rowCount) const { return rowCount != m_lastBackupRowCount; }
    void written(int rowCount) { m_lastBackupRowCount = rowCount; }
    int lastBackupRowCount() const { return m_lastBackupRowCount; }

private:
    int m_lastBackupRowCount = 0;
};
