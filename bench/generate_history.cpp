// Writes a car history of several generated days, to look at the statistics as a manager
// would: generate_history FILE [DAYS] [CARS_PER_DAY] [LEFT_OUT_PER_MILLE]. The last day is today and its protocol is
// the current one, so the program shows it in the grid at its next start.

#include "generatedhistory.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || QFileInfo::exists(args[1])) {
        std::fprintf(stderr, "usage: generate_history NEW-FILE [DAYS] [CARS_PER_DAY] [LEFT_OUT_PER_MILLE]\n");
        return 2;
    }
    const int days = args.value(2, QStringLiteral("5")).toInt();
    const int perDay = args.value(3, QStringLiteral("300")).toInt();
    const int leftOut = args.value(4, QStringLiteral("0")).toInt();
    SqliteCarHistory history(args[1]);
    if (!history.open() || !WriteGeneratedHistory(history, QDate::currentDate(), days, perDay, leftOut)) {
        std::fprintf(stderr, "%s\n", qPrintable(describe(history.error())));
        return 1;
    }
    std::printf("%d days of cars written to %s\n", days, qPrintable(args[1]));
    return 0;
}
