/*
 * Turns durations, counts and phases into the digit values, colours and texts the display holds,
 * and computes the sizes of the digit area and queue lines. Two lead colours are kept, one for a
 * zero and one for other values: recolour() replaces the second, and both it and showRunningTime()
 * pick from the pair for the tens of minutes. The average is kept as a number beside its text, so
 * a new limit can recolour it without the sum.
 */
#include "livedisplay.h"

#include "timebase.h"

BgrColor LiveDisplay::leadColorFor(int storedValue) const
{
    return storedValue > 0 ? m_leadDigitColors[1] : m_leadDigitColors[0];
}

void LiveDisplay::showRunningTime(DurationMs ms)
{
    // For 754000 ms the four digits become 1, 2, 3, 4. From 100 minutes on this quotient exceeds 9
    // and is stored as 0.
    m_digitValues[TensOfMinutes] = storedDigitValue(ms / 600000);
    m_digitColors[TensOfMinutes] = leadColorFor(m_digitValues[TensOfMinutes]);
    m_digitValues[Minutes] = storedDigitValue((ms / 1000 / 60) % 10);
    m_digitValues[TensOfSeconds] = storedDigitValue((ms / 1000 % 60) / 10);
    m_digitValues[Seconds] = storedDigitValue((ms / 1000 % 60) % 10);
}

void LiveDisplay::recolour(TimerPhase phase)
{
    const BgrColor c = DisplayColors::kPhase[size_t(phase)];
    m_leadDigitColors[1] = c;
    m_digitColors[Seconds] = c;
    m_digitColors[TensOfSeconds] = c;
    m_digitColors[Minutes] = c;
    m_digitColors[TensOfMinutes] = leadColorFor(m_digitValues[TensOfMinutes]);
    m_colonColor = c;
}

void LiveDisplay::showCarCount(int n)
{
    m_countText = QStringLiteral(" ") + QString::number(n);
}

void LiveDisplay::showAverage(qint64 sumTotalTimeMs, int count, DurationMs limitTime)
{
    if (count < 1) {
        clearAverage();
        return;
    }
    // Divided in 64 bits; only the quotient is narrowed.
    const auto average = DurationMs(sumTotalTimeMs / count);
    m_average = average;
    m_averageText = FormatDuration(average) + QLatin1Char(' ');
    recolourAverage(limitTime);
}

void LiveDisplay::recolourAverage(DurationMs limitTime)
{
    if (m_average) {
        m_averageColor
            = *m_average > limitTime ? DisplayColors::kAverageOver : DisplayColors::kAverageOk;
    }
}

void LiveDisplay::clearAverage()
{
    m_average.reset();
    m_averageText.clear();
}

void LiveDisplay::setQueueLine(int line, const QString &text)
{
    if (line >= 1 && line <= kQueueLines) {
        m_queueLines[size_t(line - 1)] = text;
    }
}

void LiveDisplay::clearQueueLine(int line)
{
    setQueueLine(line, QString());
}

QString LiveDisplay::queueLine(int line) const
{
    return (line >= 1 && line <= kQueueLines) ? m_queueLines[size_t(line - 1)] : QString();
}

DigitAreaLayout LayoutDigitArea(int width, int height)
{
    const int w = width * 22 / 100;
    return { w, w / 12, w / 10, height / 2 };
}

QueueLineGeometry LayoutQueueLine(int panelHeight, int line)
{
    const int h = panelHeight / 5;
    return { h * (line - 1), h };
}
