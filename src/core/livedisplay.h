#pragma once

#include "tick.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

// Colours are kept as the 24-bit 0x00BBGGRR values the display is specified in.
using BgrColor = quint32;

constexpr QRgb BgrToRgb(BgrColor c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

enum TimerPhase { PhaseIdle = 0, PhaseRunning = 1, PhaseAtWindow = 2, PhaseOverLimit = 3 };

namespace DisplayColors {
constexpr std::array<BgrColor, 4> kPhase { 0xC0C0C0, 0x00FFFF, 0x00FF00, 0x0000FF };
constexpr BgrColor kLeadingZero = 0x404040;
constexpr BgrColor kLeadUnset = 0xFFFFFF;
constexpr BgrColor kAverageOk = 0x00B000;
constexpr BgrColor kAverageOver = 0x0000FF;
constexpr BgrColor kCount = 0xFFFF00;
} // namespace DisplayColors

// What the live display shows, computed without any widget: four digits (tens of minutes,
// minutes, tens of seconds, seconds), their colours, the colon, the count, the average and the
// five queue lines. The window copies it onto its controls; the digit controls ignore equal
// values, so copying everything on every tick repaints only what changed.
class LiveDisplay
{
public:
    enum Digit { TensOfMinutes, Minutes, TensOfSeconds, Seconds };
    static constexpr int kQueueLines = 5;

    // A digit control stores values outside 0..9 as 0.
    static constexpr int storedDigitValue(int v) { return (v < 0 || v > 9) ? 0 : v; }

    void showRunningTime(DurationMs ms);
    void recolour(TimerPhase phase);
    void showCarCount(int n);
    // Nothing is computed for a count below 1; the label is emptied instead.
    void showAverage(qint64 sumTotalTimeMs, int count, DurationMs limitTime);
    void clearAverage();
    // The colour of the average shown, against a target time that changed: the label must not
    // keep the verdict of the old target.
    void recolourAverage(DurationMs limitTime);
    void setQueueLine(int line, const QString &text);
    void clearQueueLine(int line);

    int digitValue(Digit d) const { return m_digitValues[d]; }
    BgrColor digitColor(Digit d) const { return m_digitColors[d]; }
    BgrColor leadDigitColor(int i) const { return m_leadDigitColors[size_t(i)]; }
    BgrColor colonColor() const { return m_colonColor; }
    QString countText() const { return m_countText; }
    QString averageText() const { return m_averageText; }
    BgrColor averageColor() const { return m_averageColor; }
    // Lines are numbered 1 to 5.
    QString queueLine(int line) const;

private:
    BgrColor leadColorFor(int storedValue) const;

    std::array<int, 4> m_digitValues { 0, 0, 0, 0 };
    std::array<BgrColor, 4> m_digitColors { DisplayColors::kLeadingZero, DisplayColors::kPhase[0],
        DisplayColors::kPhase[0], DisplayColors::kPhase[0] };
    std::array<BgrColor, 2> m_leadDigitColors { DisplayColors::kLeadingZero,
        DisplayColors::kLeadUnset };
    BgrColor m_colonColor = DisplayColors::kPhase[0];
    QString m_countText = QStringLiteral(" 0");
    QString m_averageText = QStringLiteral("0:00 ");
    BgrColor m_averageColor = DisplayColors::kAverageOk;
    std::optional<DurationMs> m_average;
    std::array<QString, kQueueLines> m_queueLines;
};

// Sizes of the digit area for a given size of it.
struct DigitAreaLayout
{
    int panelWidth;
    int panelBorder;
    int thickness;
    int colonPointSize;
};
DigitAreaLayout LayoutDigitArea(int width, int height);

// Top and height of queue line i (1..5) in a queue panel of the given height.
struct QueueLineGeometry
{
    int top;
    int height;
};
QueueLineGeometry LayoutQueueLine(int panelHeight, int line);
