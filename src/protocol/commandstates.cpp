#include "commandstates.h"

#include "protocoltable.h"

#include <QFileInfo>

bool ProtocolHasRows(const ProtocolTable &table)
{
    return table.rowCountWithHeader() >= 2 && !table.cell(ProtocolTable::ColNumber, 1).isEmpty();
}

namespace {

CommandState exportState(bool available, bool enabled, const QString &ready,
    const QString &missingTemplate, const QString &notInstalled)
{
    if (!available) {
        return { false, notInstalled };
    }
    return { enabled, enabled ? ready : missingTemplate };
}

} // namespace

CommandStates DecideCommandStates(const ProtocolTable &table, const CommandInputs &inputs)
{
    const bool ready = !inputs.protocolLoading;
    const bool hasRows = ProtocolHasRows(table);
    CommandStates s;
    s.load = { ready, QStringLiteral("Gespeichertes Protokoll laden") };
    s.erase = { ready, QString() };
    s.archive = { ready, QStringLiteral("Archiv der Protokolle (F5)") };
    s.statistics = { ready, QStringLiteral("Statistik (F4)") };
    s.cls = { hasRows, QStringLiteral("Leeres Protokoll anfangen") };
    s.print = { hasRows, QStringLiteral("Drucken") };
    s.save = { hasRows, QStringLiteral("Protokoll speichern unter...") };
    s.inet = { hasRows, QStringLiteral("Als Webseite anzeigen") };
    s.excel = exportState(inputs.excelAvailable, inputs.excelAvailable && hasRows,
        QStringLiteral("Export in MS Excel"),
        QStringLiteral("Keine Excelvorlage unter ") + inputs.excelTemplatePath,
        QStringLiteral("MS Excel ist nicht eingerichtet"));
    s.word = exportState(inputs.wordAvailable,
        inputs.wordAvailable && hasRows && QFileInfo::exists(inputs.wordTemplatePath),
        QStringLiteral("Export in MS Word"),
        QStringLiteral("Keine Wordvorlage unter ") + inputs.wordTemplatePath,
        QStringLiteral("MS Word ist nicht eingerichtet"));
    for (CommandState *state : { &s.cls, &s.print, &s.save, &s.inet, &s.excel, &s.word }) {
        state->enabled = state->enabled && ready;
    }
    return s;
}
