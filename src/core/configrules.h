#pragma once

#include "tick.h"

#include <QString>
#include <QStringList>

// The rules of the settings dialog's lists, without the dialog.
namespace ConfigRules {

// 1:00, 1:10 .. 5:00.
QStringList TargetTimeEntries();
// The entry of a target time; -1 below 1:00 or above 5:09.
int TargetIndexFor(DurationMs limitTime);
DurationMs TargetTimeAt(int index);

// "Keine", then "COM" + n for each port present, with its device after it when known.
QStringList PortEntries(quint32 foundPorts, const QStringList &deviceNames = {});
// The number in an entry: its fourth character, and the fifth when that is a digit.
int PortNumberFromEntry(const QString &entry);
// The entry that names port n (letter case ignored); 0 ("Keine") when there is none.
int PortEntryIndex(const QStringList &entries, int port);

// The extension a name typed without one gets in the save dialog, by the file type chosen
// (1 text, 2 document, 3 web page).
QString SaveSuffixForType(int filterIndex);

// The barrier decoding mode from the settings file: only 0 and 1 exist; anything else (a damaged
// file) would make the barriers record no car at all, so it reads as the default 0.
int DecodingModeFromStored(int stored);

} // namespace ConfigRules
