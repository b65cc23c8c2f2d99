#pragma once

#include "automation.h"
#include "outputfolder.h"
#include "protocol/protocoltable.h"
#include "stats/statistics.h"

#include <QString>

#include <optional>

enum class WordExportMode { ShowDocument = 0, SaveAndClose = 1 };

// The date, an empty line, then one line per table row (header included), cells joined by TAB;
// a cell with a control character, a blank or a double quote goes in quotes, its quotes doubled.
QString WordReportText(const ProtocolTable &table, const QString &dateStamp);

// Drives "Word.Basic": opens the template, inserts the report, makes a table of it and saves.
// Never reports a failure: a refused command ends the export there.
void ExportToWord(AutomationServer &server, WordExportMode mode, const QString &fileName,
    const ProtocolTable &table, const QString &templatePath, const QString &dateStamp);

// The toolbar's document: ExportToWord showing "<dateStamp>.doc" made in the output folder
// ("<dateStamp> (2).doc", ... when taken). Returns the path written; empty when nothing was, with
// the reason in *error when the file could not be created.
QString ExportDocumentToFolder(AutomationServer &server, const OutputFolder &folder,
    const ProtocolTable &table, const QString &templatePath, const QString &dateStamp,
    QString *error = nullptr);

struct ExcelExportInputs
{
    QString templatePath;
    QString dateStamp;
    QString windowCaption;
    QString companyLine = QStringLiteral("Chronavik Zeitmesstechnik");
    // The figures of the protocol's cars; when there are, a second sheet "Statistik" follows
    // the protocol's.
    std::optional<Statistics::Summary> statistics;
    // When they belong to more than one business day, each day's (Statistics::SummarizeByDay).
    std::vector<Statistics::DaySummary> days;
    // More left-out cars than this share make a day "auffällig".
    double conspicuousShare = FigureSettings().conspicuousShare;
};

// Drives "Excel.Application": a workbook from the template or a blank one, the date in G1, the
// protocol from row 3, bold title rows, borders and fitted columns, then with statistics their
// sheet, then shown. A refused call stops the export and quits the spreadsheet, except in the
// statistics' sheet: the protocol is shown without it. Creating the object is not guarded: its
// AutomationError reaches the caller.
void ExportToExcel(
    AutomationServer &server, const ProtocolTable &table, const ExcelExportInputs &in);
