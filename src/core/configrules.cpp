/*
 * Converts between the settings dialog's list entries and the values behind them. Target times map
 * to a list index and back, and found ports become entries from which the port number can be read
 * again. Input that fits no entry falls back to a fixed result such as -1, 0 or "txt".
 */
#include "configrules.h"

#include "timebase.h"

namespace ConfigRules {

QStringList TargetTimeEntries()
{
    QStringList entries;
    for (int i = 0; i <= 24; ++i) {
        entries << FormatDuration(TargetTimeAt(i));
    }
    return entries;
}

DurationMs TargetTimeAt(int index)
{
    return 60000 + index * 10000;
}

int TargetIndexFor(DurationMs limitTime)
{
    // The division drops the rest, so 95000 gives 9 - 6 = 3, the entry for 90000.
    const int index = limitTime / 10000 - 6;
    return (index >= 0 && index <= 24) ? index : -1;
}

QStringList PortEntries(quint32 foundPorts, const QStringList &deviceNames)
{
    QStringList entries { QStringLiteral("Keine") };
    if (foundPorts == 0) {
        return entries;
    }
    // The upper 16 bits hold the highest port number, the lower 16 a bit per port: 0x00030005
    // lists COM1 and COM3.
    const int highest = int(foundPorts >> 16);
    for (int i = 0; i < highest && i < 16; ++i) {
        if (foundPorts & (1u << i)) {
            QString entry = QStringLiteral("COM%1").arg(i + 1);
            if (i < deviceNames.size() && !deviceNames[i].isEmpty()) {
                entry += QStringLiteral(" (%1)").arg(deviceNames[i]);
            }
            entries << entry;
        }
    }
    return entries;
}

int PortNumberFromEntry(const QString &entry)
{
    if (entry.size() < 4) {
        return 0;
    }
    QString digits(entry.at(3));
    if (entry.size() > 4 && entry.at(4).isDigit()) {
        digits += entry.at(4);
    }
    // For "Keine" the fourth character is a letter, so the conversion fails and gives 0.
    return digits.toInt();
}

int PortEntryIndex(const QStringList &entries, int port)
{
    const QString wanted = QStringLiteral("COM%1").arg(port);
    for (int i = 1; i < entries.size(); ++i) {
        // The device that may follow the name is not part of it.
        const QString name = entries[i].section(QLatin1Char(' '), 0, 0);
        // The whole name is compared, so COM1 does not match COM10.
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return 0;
}

QString SaveSuffixForType(int filterIndex)
{
    switch (filterIndex) {
    case 2:
        return QStringLiteral("doc");
    case 3:
        return QStringLiteral("html");
    default:
        return QStringLiteral("txt");
    }
}

int DecodingModeFromStored(int stored)
{
    return (stored == 0 || stored == 1) ? stored : 0;
}

} // namespace ConfigRules
