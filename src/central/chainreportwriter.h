#pragma once

#include "centralcars.h"

#include <QString>
#include <QStringList>

// The cross-site report as a web page and as a workbook. Names are shown exactly as stored: the
// page escapes them, the workbook keeps them as text (never as a formula).
QString chainReportHtml(const ChainReport &report);
bool writeChainWorkbook(const ChainReport &report, const QString &path, QString *error = nullptr);

// Writes both into `folder` under names of the range ("Filialvergleich_2026-12-01_2026-12-31"),
// each file new and readable by this user only; an existing file is never replaced, a number is
// added instead. `written` receives the paths.
bool writeChainReport(const ChainReport &report, const QString &folder, QStringList *written,
    QString *error = nullptr);
