#pragma once

#include "automation.h"

#include <functional>

// The engines that serve "Word.Basic" (an RTF document engine) and "Excel.Application" (an .xlsx
// workbook engine). A document that is to be shown is handed to the opener, which on the desktop
// opens it with the default application.
class BuiltInAutomation : public AutomationServer
{
public:
    using Opener = std::function<void(const QString &path)>;

    explicit BuiltInAutomation(Opener opener, QString workbookFolder = QString());

    bool isAvailable(const QString &progId) const override;
    AutomationRef create(const QString &progId) override;

private:
    Opener m_opener;
    QString m_workbookFolder;
};

// Cells of a workbook as the engine reads a template: row and column from 1.
struct WorkbookContents
{
    QString title;
    QString subject;
    QString author;
    QList<std::tuple<int, int, QString, bool>> cells; // row, column, text, numeric
};
// Reads the first sheet and the document properties of an Office Open XML workbook; false when
// the file is no such workbook.
bool ReadWorkbook(const QString &path, WorkbookContents *contents);
// The same for a workbook's bytes.
bool ReadWorkbookData(const QByteArray &data, WorkbookContents *contents);
// The same for the archive's parts: the first sheet, the shared strings and the document
// properties (empty when missing).
bool ReadWorkbookParts(const QByteArray &sheet, const QByteArray &sharedStrings,
    const QByteArray &coreProperties, WorkbookContents *contents);
// One part of a ZIP archive such as a workbook ("xl/worksheets/sheet1.xml"); false when the
// archive has no such part or cannot be read.
bool ReadArchiveEntry(const QByteArray &archive, const QString &name, QByteArray *entry);
// "C12" gives row 12, column 3. False for anything else, and for a cell outside the format's
// 16384 columns and 1048576 rows.
bool ParseCellReference(QStringView ref, int *row, int *column);
