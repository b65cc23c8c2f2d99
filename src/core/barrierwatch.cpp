/*
 * Turns port events, line changes and clock ticks into one stored warning text, and failed backups
 * into a notice. portOpened() sets the starting state, linesChanged() notes when a barrier was
 * interrupted and calls tick(), and tick() rebuilds the warning from those moments and the current
 * time. While no port is open both return early, so the text set by a closing or a failed opening
 * stays. BackupFailureNotice shares no state with the watch.
 */
#include "barrierwatch.h"

#include "timebase.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// A line that is on means a car (or something else) in the barrier's beam.
std::optional<Tick> interruptedSince(bool lineOn, Tick now)
{
    return lineOn ? std::optional<Tick>(now) : std::nullopt;
}

} // namespace

void BarrierWatch::portOpened(const QString &portName, quint32 modemStatus, Tick now)
{
    m_portName = portName;
    m_open = true;
    m_closedOnItsOwn = false;
    m_status = modemStatus;
    m_startInterruptedSince.reset();
    m_stopInterruptedSince.reset();
    // Until a line changes this is the opening moment, from which tick() measures how long the
    // port has been without a change.
    m_lastChange = now;
    m_anyChange = false;
    m_warning.clear();
}

void BarrierWatch::portClosed(bool byUser)
{
    // Read before m_open is cleared: a close reported for a port that is already closed is not
    // taken as unexpected, and it clears the warning.
    const bool wasOpen = m_open;
    m_open = false;
    m_closedOnItsOwn = wasOpen && !byUser;
    m_warning = m_closedOnItsOwn
        ? QStringLiteral("%1 wurde unerwartet geschlossen (Adapter abgezogen?). Die Simulation "
                         "ist wieder aktiv; in den Einstellungen (F2) kann der Anschluss neu "
                         "gewählt werden.")
              .arg(m_portName)
        : QString();
}

void BarrierWatch::portNotOpened(const QString &portName, bool present)
{
    m_portName = portName;
    m_open = false;
    m_closedOnItsOwn = false;
    m_warning = present
        ? QStringLiteral("%1 konnte nicht geöffnet werden (von einem anderen Programm belegt "
                         "oder keine Berechtigung?). Es läuft die Simulation; in den "
                         "Einstellungen (F2) den Anschluss neu wählen, oder dort \"Keine\" für "
                         "die Simulation.")
              .arg(portName)
        : QStringLiteral("%1 ist nicht vorhanden (USB-Adapter abgezogen?). Es läuft die "
                         "Simulation; nach dem Anstecken in den Einstellungen (F2) den Anschluss "
                         "wählen, oder dort \"Keine\" für die Simulation.")
              .arg(portName);
}

void BarrierWatch::linesChanged(quint32 modemStatus, Tick now)
{
    if (!m_open) {
        return;
    }
    // The mask keeps the other modem bits from counting as a barrier change. From 0x20 to 0x30 the
    // difference is 0x10, so the stop barrier gets a start moment and the start barrier keeps the
    // one it had.
    const quint32 changed = (modemStatus ^ m_status) & (kCtsOn | kDsrOn);
    if (changed & kDsrOn) {
        m_startInterruptedSince = interruptedSince(modemStatus & kDsrOn, now);
    }
    if (changed & kCtsOn) {
        m_stopInterruptedSince = interruptedSince(modemStatus & kCtsOn, now);
    }
    if (changed) {
        m_anyChange = true;
        m_lastChange = now;
    }
    // Stored before tick() runs, since the warning for steady lines reads it. The immediate tick
    // also takes back a warning as soon as the barrier is free, without waiting for the clock.
    m_status = modemStatus;
    tick(now);
}

QString BarrierWatch::minutesText() const
{
    // Whole minutes are written as a plain number, so 300000 gives "5 Minuten"; a time such as
    // 90000 goes through FormatDuration() instead.
    if (m_warningTime % 60000 == 0) {
        const int minutes = m_warningTime / 60000;
        return minutes == 1 ? QStringLiteral("1 Minute")
                            : QStringLiteral("%1 Minuten").arg(minutes);
    }
    return FormatDuration(m_warningTime) + QStringLiteral(" Minuten");
}

void BarrierWatch::tick(Tick now)
{
    if (!m_open) {
        return;
    }
    auto longer = [this, now](const std::optional<Tick> &since) {
        // A barrier without a start moment is not blocked, and reaching the warning time exactly
        // is enough to warn.
        return since && DurationBetween(*since, now) >= m_warningTime;
    };
    QStringList blocked;
    if (longer(m_startInterruptedSince)) {
        blocked << QStringLiteral("Start-Lichtschranke");
    }
    if (longer(m_stopInterruptedSince)) {
        blocked << QStringLiteral("Stopp-Lichtschranke");
    }
    if (!blocked.isEmpty()) {
        // A start moment is set only together with m_anyChange, so this case and the two for a
        // port without changes exclude each other.
        m_warning = QStringLiteral("%1 seit über %2 unterbrochen: Auto geparkt, Lichtschranke "
                                   "verdeckt oder verstellt?")
                        .arg(blocked.join(QStringLiteral(" und ")), minutesText());
    } else if (!m_anyChange && DurationBetween(m_lastChange, now) >= m_warningTime
        && (m_status & (kCtsOn | kDsrOn))) {
        // No car was counted from these lines: the LEDs are dark, and so is the warning's claim.
        m_warning = QStringLiteral("An %1 %2 seit dem Öffnen (über %3) ein Dauersignal ohne "
                                   "Wechsel; gezählt wird dabei nichts. Sind die Lichtschranken "
                                   "angeschlossen? Zurück zur Simulation: Einstellungen (F2), "
                                   "Lichtschranke \"Keine\".")
                        .arg(m_portName, steadyLinesText(), minutesText());
    } else if (!m_anyChange && DurationBetween(m_lastChange, now) >= m_warningTime) {
        // Reached only with both barrier bits clear, as the case before it takes a port with a
        // steady signal.
        m_warning = QStringLiteral("An %1 hat sich seit %2 keine Lichtschranke gemeldet. Sind sie "
                                   "angeschlossen? Zurück zur Simulation: Einstellungen (F2), "
                                   "Lichtschranke \"Keine\".")
                        .arg(m_portName, minutesText());
    } else {
        // Since the text is decided anew at each tick, a warning disappears here once its cause is
        // gone.
        m_warning.clear();
    }
}

QString BarrierWatch::steadyLinesText() const
{
    // tick() asks for this text only when at least one bit is set; with neither set the last
    // return would name the stop barrier.
    const bool start = m_status & kDsrOn;
    const bool stop = m_status & kCtsOn;
    if (start && stop) {
        return QStringLiteral("geben Start- und Stopp-Lichtschranke");
    }
    return start ? QStringLiteral("gibt die Start-Lichtschranke")
                 : QStringLiteral("gibt die Stopp-Lichtschranke");
}

QString BarrierWatch::portText() const
{
    return m_open ? m_portName : QStringLiteral("Simulation");
}

QString BackupFailureNotice::report(bool failed, const QString &reason)
{
    // A success forgets the reason, so the same failure is told again afterwards: missing folder,
    // missing folder, success, missing folder gives a text, nothing, nothing, and the text again.
    if (!failed) {
        m_failing = false;
        m_lastReason.clear();
        return QString();
    }
    if (m_failing && reason == m_lastReason) {
        return QString();
    }
    m_failing = true;
    m_lastReason = reason;
    return QStringLiteral("Die Sicherungsdatei konnte nicht geschrieben werden: %1").arg(reason);
}

QString BackupFailureNotice::ReasonFor(const QString &backupFile)
{
    const QFileInfo file(backupFile);
    const QFileInfo folder(file.absolutePath());
    // Must come before the folder check, because isDir() follows a link and would report a link to
    // a folder as a folder.
    if (file.isSymLink()) {
        return QStringLiteral("an ihrer Stelle liegt ein symbolischer Verweis (%1), dem das "
                              "Programm nicht folgt.")
            .arg(backupFile);
    }
    if (file.isDir()) {
        return QStringLiteral("an ihrer Stelle liegt ein Ordner (%1).").arg(backupFile);
    }
    // The checks run from the file's own place to its folder, and existence comes before write
    // access, so a missing folder is not described as write-protected.
    if (!folder.isDir()) {
        return QStringLiteral("der Ordner %1 fehlt.").arg(folder.filePath());
    }
    if (!folder.isWritable()) {
        return QStringLiteral("der Ordner %1 ist schreibgeschützt.").arg(folder.filePath());
    }
    return QStringLiteral("%1 kann nicht angelegt werden.").arg(backupFile);
}
