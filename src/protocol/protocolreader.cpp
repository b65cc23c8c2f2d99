/*
 * Turns the bytes of a protocol into table rows by two paths that must agree: lines lying whole in
 * a chunk are split in place, while a line cut by the end of a chunk is gathered in member state
 * until its rest arrives. feed() picks the path by m_lineOpen, and finish() closes a last line
 * that has no line feed. Both paths lead to addRow(), which turns each field into a cell through
 * an index kept per column. A Ctrl-Z ends the input wherever it stands.
 */
#include "protocolfile.h"

#include "textcodec.h"

#include <QFile>

#include <array>
#include <cstring>
#include <new>

namespace {
constexpr char kTab = '\t';
constexpr char kCtrlZ = 26;
constexpr qsizetype kChunk = 1 << 20;
} // namespace

// The first separator of a run closes the field and the others are swallowed: with ';', "a;;b"
// gives the fields "a" and "b". A separator at the start of the line still closes an empty first
// field.
void ProtocolReader::Fields::put(char c)
{
    started = true;
    if (c == separator) {
        if (!inRun) {
            end();
            inRun = true;
        }
        return;
    }
    inRun = false;
    putSpan(&c, 1);
}

// The span must hold no separator, since none is looked for here. Bytes behind the last column are
// dropped.
void ProtocolReader::Fields::putSpan(const char *data, qsizetype size)
{
    started = true;
    inRun = false;
    if (count < ProtocolTable::ColumnCount && !oversized) {
        // A field of exactly kMaxFieldBytes still fits; one byte more marks the line oversized, so
        // endLine() makes no row of it, and the buffer is given back at once.
        if (current.size() + size > kMaxFieldBytes) {
            oversized = true;
            current.resize(0);
            current.squeeze();
        } else {
            current.append(data, size);
        }
    }
}

void ProtocolReader::Fields::end()
{
    // Buffers keep their capacity from line to line: a million lines need no allocation here.
    if (count < ProtocolTable::ColumnCount) {
        // Appending copies the bytes into the field's own buffer. Assigning would share the buffer
        // of current, whose next change would then have to allocate a new one.
        fields[size_t(count)].resize(0);
        fields[size_t(count)].append(current);
    }
    ++count;
    current.resize(0);
}

void ProtocolReader::Fields::reset()
{
    for (QByteArray &f : fields) {
        f.resize(0);
    }
    count = 0;
    inRun = false;
    started = false;
    if (oversized) {
        oversized = false;
        for (QByteArray &f : fields) {
            f.squeeze();
        }
    }
    current.resize(0);
}

// Feeds both candidate splits, because only the whole line tells whether a tab occurs in it;
// endLine() then picks one.
void ProtocolReader::putChar(char c)
{
    if (c == kTab) {
        m_hasTab = true;
    }
    if (m_prev2 == 'N' && m_prev1 == 'r' && c == '.') {
        m_hasNr = true;
    }
    m_prev2 = m_prev1;
    m_prev1 = c;
    // Once the line is known to be skipped, nothing of it needs keeping.
    if (!m_hasNr) {
        m_tab.put(c);
        m_semicolon.put(c);
    }
}

// Needs at least one byte, as the first and the last byte are read without a check.
void ProtocolReader::putOrdinary(const char *data, qsizetype size)
{
    // "Nr." may straddle the previous bytes of the line; once found, the line is skipped whole.
    if (!m_hasNr) {
        // The three tests find the marker cut after "Nr", cut after "N", and lying whole in the
        // span. With 'N' as the previous byte, a span "r.x" matches the second.
        m_hasNr = (m_prev2 == 'N' && m_prev1 == 'r' && data[0] == '.')
            || (size >= 2 && m_prev1 == 'N' && data[0] == 'r' && data[1] == '.')
            || memmem(data, size_t(size), "Nr.", 3) != nullptr;
    }
    // m_prev2 has to be set first: for a span of one byte it takes over the old m_prev1, which the
    // next line overwrites.
    m_prev2 = size >= 2 ? data[size - 2] : m_prev1;
    m_prev1 = data[size - 1];
    if (!m_hasNr) {
        m_tab.putSpan(data, size);
        m_semicolon.putSpan(data, size);
    }
}

namespace {

// Spreads every bit of a key over the whole word (the finaliser of MurmurHash3), so that the
// low bits that pick a place depend on every byte of the text.
quint64 mixed(quint64 key)
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return key;
}

constexpr qsizetype kInlineKeyBytes = 8;

// Up to eight bytes are packed into the key and padded with zeros, so key and length together
// identify such a text exactly. A longer text gets only a hash, which different texts can share.
quint64 keyOf(QByteArrayView text)
{
    if (text.size() <= kInlineKeyBytes) {
        quint64 key = 0;
        std::memcpy(&key, text.data(), size_t(text.size()));
        return key;
    }
    return quint64(qHash(text));
}

bool containsNr(const char *begin, const char *end)
{
    const char *p = begin;
    while (end - p >= 3) {
        // The search leaves out the last two bytes, so p[1] and p[2] can be read after a hit.
        p = static_cast<const char *>(std::memchr(p, 'N', size_t(end - p - 2)));
        if (p == nullptr) {
            return false;
        }
        if (p[1] == 'r' && p[2] == '.') {
            return true;
        }
        ++p;
    }
    return false;
}

constexpr int kSecondsPerDay = 24 * 3600;

// The second of the day of a clock time written "HH:mm:ss", or -1 for any other text.
int clockSecond(QByteArrayView text)
{
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') {
        return -1;
    }
    int values[3] = {};
    for (int part = 0; part < 3; ++part) {
        const char tens = text[3 * part];
        const char ones = text[3 * part + 1];
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9') {
            return -1;
        }
        values[part] = (tens - '0') * 10 + (ones - '0');
    }
    // These limits keep the result between 0 and 86399, which cell() needs for its hour tables:
    // "23:59:59" gives 82800 + 3540 + 59 = 86399.
    if (values[0] > 23 || values[1] > 59 || values[2] > 59) {
        return -1;
    }
    return values[0] * 3600 + values[1] * 60 + values[2];
}

} // namespace

// Tries three ways in turn: a number coded in the cell itself, a clock time looked up by its
// second, and any other text through a hash table with linear probing. The last two add a text to
// the column's pool only when no cell for it is found.
ProtocolCells::Cell ProtocolReader::cell(int column, QByteArrayView field)
{
    if (field.isEmpty()) {
        field = QByteArrayView(" ", 1);
    }
    ProtocolCells::Cell number = 0;
    if (ProtocolCells::numberCell(field.data(), field.size(), &number)) {
        return number;
    }
    ByteIndex &index = m_index[size_t(column)];
    if (const int second = clockSecond(field); second >= 0) {
        // The hour tables are made on demand, so a column pays only for the hours that occur in
        // it.
        if (index.clockHours.empty()) {
            index.clockHours.resize(kSecondsPerDay / 3600);
        }
        std::vector<ProtocolCells::Cell> &hour = index.clockHours[size_t(second / 3600)];
        if (hour.empty()) {
            hour.assign(3600, 0);
        }
        ProtocolCells::Cell &known = hour[size_t(second % 3600)];
        // Zero stands for a second without a cell yet.
        if (known == 0) {
            known = m_cells.addToPool(column, QString::fromLatin1(field.data(), field.size()));
        }
        return known;
    }
    // The table stays at most half full, so each probe below meets a free place and ends. With 32
    // entries, 64 places are fewer than 2 * 33, and 3 * 33 = 99 leads to 128. The size is a power
    // of two because the mask depends on it.
    if (index.places.size() < 2 * (index.entries.size() + 1)) {
        // Grow to three times the entries and place them again.
        size_t size = 64;
        while (size < 3 * (index.entries.size() + 1)) {
            size *= 2;
        }
        std::vector<quint32> places(size, 0);
        const size_t mask = size - 1;
        for (quint32 e = 0; e < index.entries.size(); ++e) {
            // The entries are distinct already, so finding a free place needs no comparison. A
            // place holds the entry number plus one, and zero means free.
            size_t at = mixed(index.entries[e].key) & mask;
            while (places[at] != 0) {
                at = (at + 1) & mask;
            }
            places[at] = e + 1;
        }
        index.places = std::move(places);
    }
    const quint64 key = keyOf(field);
    const auto length = quint32(field.size());
    const size_t mask = index.places.size() - 1;
    size_t at = mixed(key) & mask;
    for (; index.places[at] != 0; at = (at + 1) & mask) {
        const quint32 e = index.places[at] - 1;
        const ByteIndex::Entry &entry = index.entries[e];
        if (entry.key != key || entry.length != length) {
            continue;
        }
        // Short texts are equal once key and length agree. For long ones the bytes decide; ends[e]
        // is where the text of entry e ends, so it starts length bytes earlier.
        if (length <= kInlineKeyBytes
            || std::memcmp(index.bytes.constData() + index.ends[e] - length, field.data(), length)
                == 0) {
            return entry.cell;
        }
    }
    const ProtocolCells::Cell cell = m_cells.addToPool(
        column, TextCodec::DecodeProtocolText(QByteArray::fromRawData(field.data(), field.size())));
    if (length > kInlineKeyBytes) {
        index.bytes.append(field);
    }
    // Short texts add no bytes but still get an end, which keeps ends and entries in step.
    index.ends.push_back(index.bytes.size());
    index.entries.push_back({ key, length, cell });
    // The probe stopped at this free place, and the table has not changed since.
    index.places[at] = quint32(index.entries.size());
    return cell;
}

void ProtocolReader::addRow(const FieldViews &fields)
{
    const QByteArrayView total = fields[ProtocolTable::ColTotal];
    // Tested before any cell is made, so a dropped row leaves no texts in the pools.
    if (!m_keepRowsWithoutTotal
        && ProtocolTable::isBlank(QByteArray::fromRawData(total.data(), total.size()))) {
        return;
    }
    ProtocolCells::RowCells row;
    for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
        row[size_t(c)] = cell(c, fields[size_t(c)]);
    }
    m_cells.append(row);
}

void ProtocolReader::endLine()
{
    // A single tab anywhere makes the whole line tab-separated, and semicolons are then plain
    // text.
    Fields &chosen = m_hasTab ? m_tab : m_semicolon;
    // Closes the last field, unless the line ended in separators, after which no field begins.
    if (!m_hasNr && chosen.started && !chosen.inRun) {
        chosen.end();
    }
    // Fields beyond ColumnCount are ignored; a line with fewer gives no row.
    if (!m_hasNr && !chosen.oversized && chosen.count >= ProtocolTable::ColumnCount) {
        FieldViews fields;
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            fields[size_t(c)] = chosen.fields[size_t(c)];
        }
        addRow(fields);
    }
    // The views passed to addRow() point into these buffers, so the reset must come after it.
    m_tab.reset();
    m_semicolon.reset();
    m_lineOpen = false;
    m_hasTab = false;
    m_hasNr = false;
    // Without this, an 'N' ending one line and "r." starting the next would count as the marker.
    m_prev1 = m_prev2 = 0;
}

// The same rules as the byte-by-byte path, on a line that is there whole (without its line end).
void ProtocolReader::readLine(const char *begin, const char *end)
{
    if (begin == end || containsNr(begin, end)) {
        return;
    }
    const char separator = std::memchr(begin, kTab, size_t(end - begin)) != nullptr ? kTab : ';';
    FieldViews fields;
    int count = 0;
    const char *p = begin;
    while (count < ProtocolTable::ColumnCount) {
        const auto *next = static_cast<const char *>(std::memchr(p, separator, size_t(end - p)));
        const char *fieldEnd = next != nullptr ? next : end;
        // One overlong field among the first ColumnCount drops the whole line, as putSpan() does
        // on the other path.
        if (fieldEnd - p > kMaxFieldBytes) {
            return;
        }
        fields[size_t(count++)] = QByteArrayView(p, fieldEnd - p);
        if (next == nullptr) {
            break;
        }
        // A run of separators is one; after the last one no field begins.
        p = next + 1;
        while (p < end && *p == separator) {
            ++p;
        }
        if (p == end) {
            break;
        }
    }
    if (count == ProtocolTable::ColumnCount) {
        addRow(fields);
    }
}

// Must start at the beginning of a line. Returns the first byte not used: the start of an
// unfinished line, or the end of the chunk. A line cut off by Ctrl-Z counts as unfinished.
const char *ProtocolReader::readWholeLines(const char *begin, const char *end)
{
    const auto *ctrlZ = static_cast<const char *>(std::memchr(begin, kCtrlZ, size_t(end - begin)));
    const char *stop = ctrlZ != nullptr ? ctrlZ : end;
    const char *p = begin;
    while (p < stop) {
        const auto *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(stop - p)));
        if (lf == nullptr) {
            break;
        }
        // Only a CR directly before the line feed belongs to the line end; any other stays in the
        // text.
        readLine(p, lf > p && lf[-1] == '\r' ? lf - 1 : lf);
        p = lf + 1;
    }
    return p;
}

namespace {

// Bytes that need a decision of their own; everything else is field text.
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> t {};
    t['\t'] = t[';'] = t['\n'] = t['\r'] = t[kCtrlZ] = true;
    return t;
}();

} // namespace

// Goes on with a line until its end and returns the position behind it. If the bytes run out
// first, the members hold the line for the next call.
const char *ProtocolReader::feedOpenLine(const char *begin, const char *end)
{
    m_lineOpen = true;
    const char *p = begin;
    while (p < end) {
        const char c = *p;
        // After a held CR the next byte must take the slow way, as it decides whether the CR was
        // part of a line end.
        if (!m_pendingCR && !kSpecial[static_cast<unsigned char>(c)]) {
            const char *q = p + 1;
            while (q < end && !kSpecial[static_cast<unsigned char>(*q)]) {
                ++q;
            }
            putOrdinary(p, q - p);
            p = q;
            continue;
        }
        ++p;
        if (m_pendingCR) {
            m_pendingCR = false;
            if (c == '\n') {
                endLine();
                return p;
            }
            // The CR was text after all and has to go in before the current byte.
            putChar('\r');
        }
        if (c == kCtrlZ) {
            finish();
            return p;
        }
        if (c == '\n') {
            endLine();
            return p;
        }
        if (c == '\r') {
            m_pendingCR = true;
        } else {
            putChar(c);
        }
    }
    return p;
}

bool ProtocolReader::feed(const char *data, qsizetype size)
{
    const char *p = data;
    const char *end = data + size;
    while (p < end && !m_ended) {
        // Between lines the fast path may start; it leaves at most an unfinished line to
        // feedOpenLine().
        if (!m_lineOpen) {
            p = readWholeLines(p, end);
            if (p == end) {
                break;
            }
        }
        p = feedOpenLine(p, end);
    }
    return !m_ended;
}

// Further calls do nothing. With no line open, endLine() finds no fields and adds no row.
void ProtocolReader::finish()
{
    if (m_ended) {
        return;
    }
    if (m_pendingCR) {
        m_pendingCR = false;
        putChar('\r');
    }
    endLine();
    m_ended = true;
}

std::vector<ProtocolTable::Row> TextRows(const ProtocolCells &cells)
{
    std::vector<ProtocolTable::Row> rows(cells.rowCount());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < ProtocolTable::ColumnCount; ++c) {
            rows[r][size_t(c)] = cells.text(c, r);
        }
    }
    return rows;
}

// All bytes go in as one chunk, so only a last line without a line feed, or one cut by Ctrl-Z,
// takes the byte-by-byte path.
std::vector<ProtocolTable::Row> ParseProtocolText(const QByteArray &bytes)
{
    ProtocolReader reader;
    reader.feed(bytes.constData(), bytes.size());
    reader.finish();
    return TextRows(reader.takeCells());
}

// Passing withoutTotals as true keeps rows whose total is blank. After a failed read, the rows
// completed so far are still handed over.
ReadOutcome ReadProtocol(QIODevice &device, qint64 sizeHint, bool withoutTotals)
{
    ReadOutcome outcome;
    try {
        ProtocolReader reader;
        if (withoutTotals) {
            reader.keepRowsWithoutTotal();
        }
        // Saved rows take about fifty bytes; a good guess spares the row vector its regrowth,
        // and the bound keeps a file of no rows (a large file of zeros) from costing memory.
        constexpr qint64 kMaxReservedRows
            = (qint64(64) << 20) / qint64(sizeof(ProtocolCells::RowCells));
        // A hint of 4800 bytes reserves 100 rows; a negative one reserves none.
        reader.reserveRows(qsizetype(qBound<qint64>(0, sizeHint / 48, kMaxReservedRows)));
        // A small file is read in a small piece: a megabyte for a few rows is wasted.
        QByteArray chunk(qBound<qint64>(qint64(64) << 10, sizeHint + 1, kChunk), Qt::Uninitialized);
        outcome.result = LoadResult::Loaded;
        while (!reader.ended()) {
            const qint64 n = device.read(chunk.data(), chunk.size());
            if (n < 0) {
                outcome.result = LoadResult::ReadFailed;
                break;
            }
            // Zero bytes count as the end of the input, so the device must have its data ready.
            if (n == 0) {
                break;
            }
            reader.feed(chunk.constData(), n);
        }
        // After a failed read the open line is left out, so half a line never becomes a row.
        if (outcome.result == LoadResult::Loaded) {
            reader.finish();
        }
        outcome.cells = reader.takeCells();
    } catch (const std::bad_alloc &) {
        outcome.result = LoadResult::OutOfMemory;
        outcome.cells = ProtocolCells();
    }
    return outcome;
}

ReadOutcome ReadProtocolFile(const QString &fileName, bool withoutTotals)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return ReadProtocol(file, file.size(), withoutTotals);
}
