/*
 * Derives the enabled flag of each protocol command afresh from the table, the inputs and the word
 * template's presence, keeping nothing between calls.
 */
#include "commandstates.h"

#include "protocoltable.h"

#include <QFileInfo>

bool ProtocolHasRows(const ProtocolTable &table)
{
    // Row 0 is the header, so a count of 1 means no data rows; the count is checked before row 1
    // is read.
    return table.rowCountWithHeader() >= 2 && !table.cell(ProtocolTable::ColNumber, 1).isEmpty();
}

namespace {

CommandState exportState(bool available, bool enabled)
{
    if (!available) {
        return { false, CommandState::Lacking::Engine };
    }
    return { enabled, enabled ? CommandState::Lacking::Nothing : CommandState::Lacking::Template };
}

} // namespace

CommandStates DecideCommandStates(const ProtocolTable &table, const CommandInputs &inputs)
{
    const bool ready = !inputs.protocolLoading;
    const bool hasRows = ProtocolHasRows(table);
    CommandStates s;
    s.load = { ready };
    s.erase = { ready };
    s.archive = { ready };
    s.statistics = { ready };
    s.cls = { hasRows };
    s.print = { hasRows };
    s.save = { hasRows };
    s.inet = { hasRows };
    s.excel = exportState(inputs.excelAvailable, inputs.excelAvailable && hasRows);
    s.word = exportState(inputs.wordAvailable,
        inputs.wordAvailable && hasRows && QFileInfo::exists(inputs.wordTemplatePath));
    // A load clears only enabled: lacking was decided before it, so an export that could otherwise
    // run stays at Nothing.
    for (CommandState *state : { &s.cls, &s.print, &s.save, &s.inet, &s.excel, &s.word }) {
        state->enabled = state->enabled && ready;
    }
    return s;
}
