#pragma once

#include "history/historyproblem.h"

#include <QCoreApplication>
#include <QDate>
#include <QString>

// What the car history's problems and events mean, in the user's words, for the status bar and
// the archive.
class HistoryWords
{
    Q_DECLARE_TR_FUNCTIONS(HistoryWords)

public:
    // Why the history failed.
    static QString problemText(const HistoryError &error);
    // The same, with what it means for the timing: the status bar's text.
    static QString failureText(const HistoryError &error);
    // A protocol gone into the archive, and one reopened from it.
    static QString archivedText(int cars);
    static QString reopenedText(const QDate &day, int archivedCars);
};
