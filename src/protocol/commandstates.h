#pragma once

#include <QString>

class ProtocolTable;

// What the toolbar's protocol commands depend on besides the table.
struct CommandInputs
{
    bool wordAvailable = false;
    bool excelAvailable = false;
    QString wordTemplatePath;
    QString excelTemplatePath;
    // A protocol is being loaded: nothing may read or change it until it is in the table.
    bool protocolLoading = false;
};

struct CommandState
{
    bool enabled = false;
    QString toolTip;

    bool operator==(const CommandState &o) const
    {
        return enabled == o.enabled && toolTip == o.toolTip;
    }
};

struct CommandStates
{
    CommandState cls;
    CommandState print;
    CommandState excel;
    CommandState word;
    CommandState save;
    CommandState inet;
    // "Gespeichertes Protokoll laden", the grid's delete commands, the archive (its reopen) and
    // the statistics (they read the protocol on screen): always there, but not during a load.
    CommandState load;
    CommandState erase;
    CommandState archive;
    CommandState statistics;
};

// A protocol has rows when its first data row carries a number.
bool ProtocolHasRows(const ProtocolTable &table);

// The enabled state and tool tip of each protocol command of the toolbar. The word template is
// looked for on every call: it may appear or vanish while the program runs.
CommandStates DecideCommandStates(const ProtocolTable &table, const CommandInputs &inputs);
