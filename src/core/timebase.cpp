/*
 * Converts durations, dates and clock times to text, and duration and clock texts back to values.
 * FormatDuration() and ParseDuration() are counterparts on whole seconds; the parser hands each
 * half to a strict integer reader and counts a rejected half as 0. Clock texts are written in the
 * locale's long format without its zone, whereas ClockTimeFromText() scans characters itself and
 * reports unreadable input as an invalid QTime.
 */
#include "timebase.h"

#include <climits>

QString FormatDuration(DurationMs ms)
{
    // Division truncates toward zero, so minutes and rest never have opposite signs: -65000 ms
    // gives -1:-5, which ParseDuration() reads back as -65.
    const int seconds = ms / 1000;
    const int minutes = seconds / 60;
    const int rest = seconds - 60 * minutes;
    QString text = QString::asprintf("%d:%2d", minutes, rest);
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0 && colon + 1 < text.size() && text.at(colon + 1) == QLatin1Char(' ')) {
        text[colon + 1] = QLatin1Char('0');
    }
    return text;
}

namespace {

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (base == 16) {
        if (u >= 'a' && u <= 'f') {
            return u - 'a' + 10;
        }
        if (u >= 'A' && u <= 'F') {
            return u - 'A' + 10;
        }
    }
    return -1;
}

// Leading blanks, an optional sign, decimal digits or hex digits after $, x, X, 0x or 0X, a value
// within the signed 32-bit range, and nothing after the digits.
bool readValidInteger(QStringView text, qint32 *value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' ')) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i < n && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0')
        && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Nothing is left after the blanks, sign or prefix, so an empty text, a lone minus or a bare $
    // is refused.
    if (i >= n) {
        return false;
    }
    qint64 magnitude = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0) {
            return false;
        }
        magnitude = magnitude * base + d;
        // Checking after each digit keeps the 64-bit product from overflowing on long input. One
        // above INT_MAX is let through here because -2147483648 is valid; the signed check after
        // the loop refuses the positive 2147483648.
        if (magnitude > qint64(INT_MAX) + 1) {
            return false;
        }
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX || signedValue < INT_MIN) {
        return false;
    }
    *value = static_cast<qint32>(signedValue);
    return true;
}

} // namespace

int ParseDuration(const QString &text)
{
    // Wrapping arithmetic: absurd minute counts in a loaded file must not be undefined behaviour.
    quint32 result = 0;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    qsizetype secondsFrom = 0;
    if (colon >= 0) {
        qint32 minutes = 0;
        if (readValidInteger(QStringView(text).left(colon), &minutes)) {
            // A negative count converts modulo 2^32, so adding negative seconds still yields the
            // right signed sum.
            result += 60u * static_cast<quint32>(minutes);
        }
        secondsFrom = colon + 1;
    }
    qint32 seconds = 0;
    // Without a colon the whole text is taken as seconds. Seconds are not limited to 59: 1:75
    // gives 135. Only the first 12 characters of this half are looked at.
    if (readValidInteger(QStringView(text).mid(secondsFrom).left(12), &seconds)) {
        result += static_cast<quint32>(seconds);
    }
    return static_cast<int>(result);
}

QString DateStamp(const QDate &date)
{
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    text.replace(QLatin1Char(' '), QLatin1Char('0'));
    return text;
}

QString DateStamp()
{
    return DateStamp(QDate::currentDate());
}

QString LongTimeFormatWithoutZone(const QLocale &locale)
{
    // Drop every unquoted 't' (time-zone name) together with the blanks that lead up to it.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            // The quotes stay in the result because it is used as a format again, where they still
            // have to protect literal text.
            out += c;
        } else if (!quoted && c == QLatin1Char('t')) {
            // The blanks before the zone are already in the output, so they are removed from its
            // end: HH:mm:ss t becomes HH:mm:ss.
            while (out.endsWith(QLatin1Char(' '))) {
                out.chop(1);
            }
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

QString ClockTimeText(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, LongTimeFormatWithoutZone(locale));
}

QString ClockTimeText()
{
    // The program's locale (the system's unless the start-up chose one).
    return ClockTimeText(QTime::currentTime(), QLocale());
}

namespace {

// Digits at pos, at most maxDigits of them; -1 when there is none.
int readNumber(const QString &text, qsizetype &pos, int maxDigits)
{
    int value = 0;
    int digits = 0;
    // Stopping at maxDigits leaves further digits unread: with 123:05 the hour is 12, and the 3 is
    // then no separator, so the text is refused.
    while (pos < text.size() && digits < maxDigits && text.at(pos).isDigit()) {
        value = value * 10 + text.at(pos).digitValue();
        ++pos;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

bool isSeparator(const QString &text, qsizetype pos)
{
    return pos < text.size() && (text.at(pos) == QLatin1Char(':') || text.at(pos) == QLatin1Char('.'));
}

} // namespace

// Read by hand: a year of rows goes through here, a regular expression would dominate.
QTime ClockTimeFromText(const QString &text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text.at(pos).isSpace()) {
        ++pos;
    }
    int hour = readNumber(text, pos, 2);
    if (hour < 0 || !isSeparator(text, pos)) {
        return QTime();
    }
    ++pos;
    const qsizetype minuteStart = pos;
    const int minute = readNumber(text, pos, 2);
    // Minutes need exactly two digits, so 9:5 is refused and 9:05 accepted; hours and seconds may
    // have one.
    if (minute < 0 || pos - minuteStart != 2) {
        return QTime();
    }
    int second = 0;
    if (isSeparator(text, pos)) {
        ++pos;
        second = readNumber(text, pos, 2);
        if (second < 0) {
            return QTime();
        }
    }
    const QString rest = text.mid(pos).trimmed().toUpper();
    // 12 is the special hour: 12 PM stays 12 and 12 AM becomes 0, while 2 PM becomes 14. Other
    // trailing text is ignored.
    if (rest.startsWith(QLatin1String("PM")) && hour < 12) {
        hour += 12;
    } else if (rest.startsWith(QLatin1String("AM")) && hour == 12) {
        hour = 0;
    }
    // Ranges are left to QTime: an hour of 25 or a minute of 60 makes it invalid, the same result
    // as unreadable text.
    return QTime(hour, minute, second);
}
