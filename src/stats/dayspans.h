#pragma once

#include <QSettings>
#include <QString>
#include <QTime>

#include <functional>
#include <vector>

// What dayparts and shifts share: named spans of the day, each from its start to the start of
// the next, the last on over midnight to the first, so that every minute belongs to exactly one.
// A kind of span is a struct with at least `name` and `startMinute` (minutes after midnight).
namespace DaySpans {

constexpr int kMinutesPerDay = 24 * 60;

// "06:00".
QString ClockText(int minute);
// Any minute, also before midnight or a day on, as a minute of its day.
int MinuteOfDay(int minute);
// How long the span at `index` runs, in minutes; a single span is the whole day.
int LengthMinutes(const std::vector<int> &starts, int index);
// "06:00–14:00"; empty outside the spans.
QString RangeText(const std::vector<int> &starts, int index);

// False when the spans cannot form a day: none, more than 24, an empty name, a start outside
// the day, or starts that are not strictly ascending.
template<class Span>
bool FormADay(const std::vector<Span> &spans)
{
    if (spans.empty() || spans.size() > 24) {
        return false;
    }
    int previous = -1;
    for (const Span &span : spans) {
        if (span.name.trimmed().isEmpty() || span.startMinute <= previous
            || span.startMinute >= kMinutesPerDay) {
            return false;
        }
        previous = span.startMinute;
    }
    return true;
}

template<class Span>
std::vector<int> StartsOf(const std::vector<Span> &spans)
{
    std::vector<int> starts;
    starts.reserve(spans.size());
    for (const Span &span : spans) {
        starts.push_back(span.startMinute);
    }
    return starts;
}

// The spans stored under `group`, each with its "Name" and "Start" ("6:00"); `more` reads what
// a kind adds. None when one start cannot be read, so that the caller falls back whole.
template<class Span>
std::vector<Span> Read(QSettings &settings, const QString &group,
    const std::function<void(QSettings &, Span &)> &more = {})
{
    const int count = settings.beginReadArray(group);
    std::vector<Span> spans;
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QTime start = QTime::fromString(
            settings.value(QStringLiteral("Start")).toString(), QStringLiteral("H:mm"));
        if (!start.isValid()) {
            spans.clear();
            break;
        }
        Span span {};
        span.name = settings.value(QStringLiteral("Name")).toString();
        span.startMinute = start.hour() * 60 + start.minute();
        if (more) {
            more(settings, span);
        }
        spans.push_back(std::move(span));
    }
    settings.endArray();
    return spans;
}

// Replaces what is stored under `group`; `more` writes what a kind adds.
template<class Span>
void Write(QSettings &settings, const QString &group, const std::vector<Span> &spans,
    const std::function<void(QSettings &, const Span &)> &more = {})
{
    settings.remove(group);
    settings.beginWriteArray(group, int(spans.size()));
    for (size_t i = 0; i < spans.size(); ++i) {
        settings.setArrayIndex(int(i));
        settings.setValue(QStringLiteral("Name"), spans[i].name);
        settings.setValue(QStringLiteral("Start"), ClockText(spans[i].startMinute));
        if (more) {
            more(settings, spans[i]);
        }
    }
    settings.endArray();
}

} // namespace DaySpans
