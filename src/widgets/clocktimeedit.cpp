/*
 * Turns loosely typed text into minutes after midnight and writes such a number back as five
 * characters. ParseClockTime holds the rules and minuteOfDay applies them to the current text.
 * When editing finishes, a readable text is rewritten through setMinuteOfDay, while an unreadable
 * one stays as typed. The focus and key handlers share m_startAnew, which lets only the first key
 * after a focus-in clear the field.
 */
#include "clocktimeedit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

ClockTimeEdit::ClockTimeEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,4}|\\d{1,2}[:.]\\d{0,2}")), this));
    setPlaceholderText(tr("HH:MM"));
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (const auto minute = minuteOfDay()) {
            setMinuteOfDay(*minute);
        }
    });
}

std::optional<int> ClockTimeEdit::ParseClockTime(const QString &text)
{
    static const QRegularExpression separated(QStringLiteral("^(\\d{1,2})(?:[:.](\\d{1,2}))?$"));
    static const QRegularExpression joined(QStringLiteral("^(\\d{1,2})(\\d{2})$"));
    const QString trimmed = text.trimmed();
    // Tried first, this needs three or four digits: "930" backtracks to 9 and 30. "18" fails here
    // and becomes hour 18, minute 0 below.
    QRegularExpressionMatch match = joined.match(trimmed);
    if (!match.hasMatch()) {
        match = separated.match(trimmed);
    }
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
    if (hour > 23 || minute > 59) {
        return std::nullopt;
    }
    return hour * 60 + minute;
}

std::optional<int> ClockTimeEdit::minuteOfDay() const
{
    return ParseClockTime(text());
}

void ClockTimeEdit::setMinuteOfDay(int minute)
{
    // Padding both parts to two digits turns 65 into "01:05".
    setText(QStringLiteral("%1:%2")
                .arg(minute / 60, 2, 10, QLatin1Char('0'))
                .arg(minute % 60, 2, 10, QLatin1Char('0')));
}

void ClockTimeEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_startAnew = true;
}

void ClockTimeEdit::keyPressEvent(QKeyEvent *event)
{
    // A digit first starts the time anew; a key that moves the cursor or deletes means the
    // user edits what is there.
    if (m_startAnew && !event->text().isEmpty() && event->text().front().isDigit()) {
        clear();
    }
    // Cleared on every key, so the second digit of "18" is appended.
    m_startAnew = false;
    QLineEdit::keyPressEvent(event);
}
