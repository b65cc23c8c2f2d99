#pragma once

#include "tick.h"

#include <QString>

#include <optional>

// What the status bar says about the barriers, decided without a window: the port in use, and a
// warning when a barrier stays interrupted too long (a parked car, a blocked or misaligned
// barrier), when the port closed on its own (an adapter pulled) or could not be opened, or when
// an open port has seen no barrier change for as long (a port without barriers). A barrier
// counts as interrupted only from a change the lane saw: lines that are on from the opening and
// never change drove no lane event, so the lane's LEDs are dark, and the warning says that the
// port reports nothing that changes. The window feeds it the port's events, the modem-status
// words and the clock ticks.
class BarrierWatch
{
public:
    static constexpr DurationMs kDefaultWarningTime = 5 * 60 * 1000;
    static constexpr quint32 kCtsOn = 0x10;
    static constexpr quint32 kDsrOn = 0x20;

    void setWarningTime(DurationMs ms) { m_warningTime = ms; }
    DurationMs warningTime() const { return m_warningTime; }

    // The port opened; its name as the settings list shows it, e.g. "COM5 (ttyUSB0)".
    void portOpened(const QString &portName, quint32 modemStatus, Tick now);
    // The port closed: by the user (settings) or on its own (the device went away).
    void portClosed(bool byUser);
    // The port could not be opened: missing (an adapter unplugged) or present but refused (in
    // use by another program, no right to it). The simulation drives the lane meanwhile.
    void portNotOpened(const QString &portName, bool present);
    void linesChanged(quint32 modemStatus, Tick now);
    void tick(Tick now);

    // "COM5 (ttyUSB0)" while a port is open, else "Simulation".
    QString portText() const;
    // Empty while all is well.
    QString warning() const { return m_warning; }

private:
    QString minutesText() const;
    QString steadyLinesText() const;

    QString m_portName;
    bool m_open = false;
    quint32 m_status = 0;
    std::optional<Tick> m_startInterruptedSince;
    std::optional<Tick> m_stopInterruptedSince;
    Tick m_lastChange = 0;
    bool m_anyChange = false;
    DurationMs m_warningTime = kDefaultWarningTime;
    QString m_warning;
    bool m_closedOnItsOwn = false;
};

// A backup that cannot be written is said once, with its reason, and again only when the reason
// changes or after it was written once more.
class BackupFailureNotice
{
public:
    // The text to show for this attempt; empty when nothing new is to be said.
    QString report(bool failed, const QString &reason);
    // Why a backup file cannot be created there, in the user's words.
    static QString ReasonFor(const QString &backupFile);

private:
    QString m_lastReason;
    bool m_failing = false;
};
