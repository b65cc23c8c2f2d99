#pragma once

#include <QDate>
#include <QString>

#include <QtGlobal>

#include <limits>
#include <vector>

// What became of a car. Stored as its number: never renumber.
enum class CarState : int {
    // Ordered and not gone yet; a car still in the lane when the program ended stays so.
    InLane = 0,
    // Timed here from its order to its leaving.
    Served = 1,
    // A row of a protocol file that was loaded to be looked at: the file names no day, so the
    // car belongs to none and counts in no day's figures.
    Loaded = 2,
    // A row of a protocol file added to a day the user named.
    Imported = 3,
    // Timed here, but gone sooner than any car is served ("unplausibel": a flickering or blocked
    // barrier, a car that drove through): kept and shown, counted in no figure.
    Implausible = 4,
    // Took itself out of the queue before the window ("Ohne Bedienung weggefahren"): its row
    // stays with its order and the moment it was taken out; counted in no figure.
    DrivenOff = 5,
    // Sent on from the window before it was served ("Vorgezogen"): its times run to that
    // moment; counted apart from the served cars.
    PulledForward = 6,
};

// Why the user took a car out of its protocol ("Zeile entfernen"). Stored as its number.
enum class RemovalReason : int {
    // Taken out by no one's choice (a row without a total cleared, a protocol replaced).
    None = 0,
    // "Fehlmessung"
    Mismeasured = 1,
    // "Testfahrzeug"
    TestVehicle = 2,
    // "doppelt erfasst"
    Duplicate = 3,
    // "Sonstiges", with the user's own words.
    Other = 4,
};

// A removal as the user chose it.
struct CarRemoval
{
    RemovalReason reason = RemovalReason::None;
    QString note;
    // Milliseconds since the epoch.
    qint64 atMs = 0;
};

// What is known of the car behind a protocol row, as values: the lane measures them and writes
// the row's texts from them. A row that came from a file has only its texts: its values stay
// unmeasured, and whoever needs a figure of it reads its texts (see onlyTexts()).
struct CarValues
{
    static constexpr qint64 kNoMoment = std::numeric_limits<qint64>::min();
    static constexpr qint64 kNotMeasured = -1;

    // Milliseconds since the epoch.
    qint64 orderedAtMs = kNoMoment;
    qint64 reachedAtMs = kNoMoment;
    qint64 leftAtMs = kNoMoment;
    // Exact, from the lane's monotonic clock.
    qint64 time1Ms = kNotMeasured;
    qint64 time2Ms = kNotMeasured;
    qint64 totalMs = kNotMeasured;
    // The targets in force at its order (Gesamtzeit when it left); 0: the segment had none.
    qint64 targetMs = 0;
    qint64 time1TargetMs = 0;
    qint64 time2TargetMs = 0;
    // The business day of its order; invalid for a file's row.
    QDate businessDay;
    CarState state = CarState::Loaded;

    // Taken out of the figures by what became of it (see FigureRules::LeftOutReasonOf).
    bool leftOut() const
    {
        return state == CarState::Implausible || state == CarState::DrivenOff
            || state == CarState::PulledForward;
    }
    // Only its texts are known: a file's row that nobody has read yet.
    bool onlyTexts() const { return state == CarState::Loaded && totalMs == kNotMeasured; }
};

// The values of a protocol's rows, one per row, kept sparse: the rows of a loaded file have only
// their texts, and a million of them cost four bytes each here.
class CarValuesColumn
{
public:
    CarValuesColumn() = default;
    // The rows' values in their order, the rest (up to rows) with only their texts. The values
    // are taken over as they are, not copied: a restored protocol of a million cars comes to
    // the window thread, which must not stop to copy them.
    CarValuesColumn(std::vector<CarValues> cars, size_t rows);

    size_t size() const { return m_index.size(); }
    const CarValues &operator[](size_t row) const
    {
        static const CarValues onlyTexts;
        const quint32 index = m_index[row];
        return index == 0 ? onlyTexts : m_values[index - 1];
    }
    void set(size_t row, const CarValues &car);
    // The row has only its texts again.
    void clear(size_t row) { m_index[row] = 0; }
    void resize(size_t rows) { m_index.resize(rows, 0); }
    // Rows [first, last) go.
    void erase(size_t first, size_t last);
    // The rows of `other` follow these.
    void append(const CarValuesColumn &other);

private:
    // One past the row's place in m_values; 0 is a row with only its texts.
    std::vector<quint32> m_index;
    std::vector<CarValues> m_values;
};
