// Statistik's words in the user's language for what the figures' table names in German for
// every other reader: its column titles, its rows and the measures.

#include "statisticswindow.h"

#include "startup.h"

using namespace Statistics;

QStringList StatisticsWindow::FigureTitles()
{
    QStringList titles(FiguresTable::ColumnCount);
    titles[FiguresTable::ColCars] = tr("Fahrzeuge", "column title");
    titles[FiguresTable::ColShare] = tr("Anteil im Ziel");
    titles[FiguresTable::ColMean] = tr("Durchschnitt");
    titles[FiguresTable::ColMedian] = tr("Median");
    titles[FiguresTable::ColP90] = tr("90. Perzentil");
    titles[FiguresTable::ColLongest] = tr("Längste");
    titles[FiguresTable::ColLeftOut] = tr("Nicht gezählt");
    return titles;
}

QString StatisticsWindow::RowTitle(FiguresTable::RowKind kind, const QVariant &value)
{
    switch (kind) {
    case FiguresTable::RowKind::Overall:
        return tr("Gesamt");
    case FiguresTable::RowKind::Hour: {
        const int hour = value.toInt();
        return tr("%1–%2 Uhr")
            .arg(hour, 2, 10, QLatin1Char('0'))
            .arg((hour + 1) % 24, 2, 10, QLatin1Char('0'));
    }
    case FiguresTable::RowKind::Day:
        return TextLocale().toString(value.toDate(), QStringLiteral("ddd dd.MM.yyyy"));
    case FiguresTable::RowKind::Daypart:
    case FiguresTable::RowKind::Shift:
        break;
    }
    // The site names its dayparts and shifts itself.
    return QString();
}

QString StatisticsWindow::MeasureText(Measure measure)
{
    switch (measure) {
    case Measure::Time1:
        return tr("Zeit 1");
    case Measure::Time2:
        return tr("Zeit 2");
    case Measure::Total:
        break;
    }
    return tr("Gesamtzeit");
}
