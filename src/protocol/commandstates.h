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
    // What an export command lacks, for its tool tip (the window says it in words): its engine,
    // or, while it cannot run for any other reason, its template.
    enum class Lacking { Nothing, Template, Engine };

    bool enabled = false;
    Lacking lacking = Lacking::Nothing;

    bool operator==(const CommandState &o) const
    {
        return enabled == o.enabled && lacking == o.lacking;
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

// The enabled state of each protocol command of the toolbar. The word template is
// looked for on every call: it may appear or vanish while the program runs.
CommandStates DecideCommandStates(const ProtocolTable &table, const CommandInputs &inputs);
