#include "centralbatch.h"

#include "core/figurerules.h"
#include "outbox.h"

namespace {

// Cells are times and numbers; anything longer is cut here, so that one odd cell cannot make
// a batch too large for the server.
constexpr int kLongestText = 1000;

void appendNumber(QByteArray &out, qint64 value)
{
    out += QByteArray::number(value);
}

void appendMeasured(QByteArray &out, qint64 ms)
{
    if (ms == CarRecord::kNotMeasured) {
        out += "null";
    } else {
        appendNumber(out, ms);
    }
}

void appendPadded(QByteArray &out, int value, int width)
{
    out += QByteArray::number(value).rightJustified(width, '0');
}

void appendDate(QByteArray &out, const QDate &date)
{
    appendPadded(out, date.year(), 4);
    out += '-';
    appendPadded(out, date.month(), 2);
    out += '-';
    appendPadded(out, date.day(), 2);
}

} // namespace

QString centralText(const QString &text)
{
    // What the server cannot store becomes U+FFFD, the mark for a character that was lost: a NUL
    // (text columns hold none) and half of a surrogate pair (no character at all).
    constexpr char16_t kReplacement = 0xFFFD;
    QString out;
    const qsizetype n = qMin<qsizetype>(text.size(), kLongestText);
    out.reserve(n + 1);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (i + 1 >= n) {
                break;
            }
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || c.unicode() == 0) {
            out += QChar(kReplacement);
        } else {
            out += c;
        }
    }
    if (text.size() > n) {
        out += QChar(0x2026);
    }
    return out;
}

namespace {

void appendText(QByteArray &out, const QString &text)
{
    if (text.isNull()) {
        out += "null";
        return;
    }
    const QByteArray utf8 = centralText(text).toUtf8();
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += QByteArray::number(c, 16).rightJustified(2, '0');
        } else {
            out += ch;
        }
    }
    out += '"';
}

} // namespace

// The names are the ingest function's column names. Written by hand: it is on the sender's path
// for every car, and a generic JSON object per car cost more than the server's work on it.
QByteArray centralBatchDocument(const std::vector<OutboxEntry> &batch)
{
    QByteArray out;
    out.reserve(qsizetype(batch.size()) * 300);
    out += '[';
    for (const OutboxEntry &entry : batch) {
        const CarRecord &car = entry.car;
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"day\":\"";
        // The business day of the car's order: the day every figure counts it for.
        appendDate(out, car.businessDay.isValid() ? car.businessDay : car.day);
        out += "\",\"car_id\":";
        appendNumber(out, car.id);
        out += ",\"protocol_id\":";
        appendNumber(out, car.protocolId);
        out += ",\"number\":";
        appendNumber(out, car.number);
        out += ",\"start_text\":";
        appendText(out, car.startText);
        out += ",\"reach_text\":";
        appendText(out, car.reachText);
        out += ",\"leave_text\":";
        appendText(out, car.leaveText);
        out += ",\"ordered_at\":";
        if (car.orderedAt.isValid()) {
            const QDate date = car.orderedAt.date();
            const QTime time = car.orderedAt.time();
            out += '"';
            appendDate(out, date);
            out += 'T';
            appendPadded(out, time.hour(), 2);
            out += ':';
            appendPadded(out, time.minute(), 2);
            out += ':';
            appendPadded(out, time.second(), 2);
            out += '.';
            appendPadded(out, time.msec(), 3);
            out += '"';
        } else {
            out += "null";
        }
        out += ",\"time1_ms\":";
        appendMeasured(out, car.time1Ms);
        out += ",\"time2_ms\":";
        appendMeasured(out, car.time2Ms);
        out += ",\"total_ms\":";
        appendMeasured(out, car.totalMs);
        out += ",\"target_ms\":";
        appendNumber(out, car.targetMs);
        // A car the site's figures do not count is a removed one to the centre too, which keeps
        // the reason apart: a centre from before the reasons ignores them and counts the car
        // nowhere. A served car's bytes are those an older centre knows.
        const bool removal = entry.kind == OutboxEntry::Kind::Deleted;
        const bool counts = !removal && FigureRules::CountsInFigures(car.state, car.totalMs, false);
        const std::optional<FigureRules::LeftOutReason> leftOut = FigureRules::LeftOutReasonOf(
            car.state, removal, removal ? car.removalReason : RemovalReason::None);
        out += counts ? ",\"removed\":false" : ",\"removed\":true";
        if (leftOut) {
            out += ",\"left_out\":";
            appendNumber(out, int(*leftOut));
        }
        if (leftOut == FigureRules::LeftOutReason::Removed) {
            out += ",\"removal_reason\":";
            appendNumber(out, int(car.removalReason));
            out += ",\"removal_note\":";
            appendText(out, car.removalNote);
        }
        out += '}';
    }
    out += ']';
    return out;
}
