#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// Where the program finds and keeps its files. Tests point all of it at a temporary folder.
struct AppPaths
{
    QString programFile;
    QString programDir;
    QString applicationTitle;
    QString backupFile;
    // The car history, in the user's data folder.
    QString historyFile;
    QString wordTemplate;
    QString excelTemplate;
    QString helpFile;
    // Where "beside the program" files are looked for: the program's folder, then the installed
    // data folder.
    QStringList dataDirs;

    static AppPaths forRunningProgram();
    static AppPaths forProgramIn(
        const QString &programFile, const QStringList &dataDirs, const QString &userDataDir);
    // The first data folder that holds the file, else the path beside the program.
    QString findBesideProgram(const QString &fileName) const;
};

// The display names of the text, word-processor and web-page file types.
struct FileTypeNames
{
    QString text = QCoreApplication::translate("FileTypeNames", "Textdatei");
    QString document = QCoreApplication::translate("FileTypeNames", "MS Word");
    QString webPage = QCoreApplication::translate("FileTypeNames", "Webseite");

    static FileTypeNames fromMimeDatabase();
};
