#pragma once

#include "protocoltable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <optional>
#include <vector>

// The protocol text file: one line per numbered row (the header included), every cell followed by
// a TAB, an empty cell as one blank, an extra TAB after "Start" in the header, CR LF line ends.
void AppendProtocolLine(QByteArray &out, const ProtocolTable::Row &row, bool header);

enum class SaveResult { Saved, NotCreated, FolderNotWritable, WriteFailed };
struct SaveOutcome
{
    SaveResult result;
    // What the user is told: the system's description of a write error, or that the folder
    // cannot be written. Empty when saved or silently not created.
    QString error;
};

// Opens a file to be replaced atomically: a failed or interrupted write leaves the previous file
// whole. A file is never rewritten in place: where the folder cannot be written, the outcome says
// so instead. The outcome is empty when the file is open.
std::optional<SaveOutcome> OpenReplacing(QSaveFile &file);
// Writes bytes of a file opened by OpenReplacing; the outcome is empty when they were written.
std::optional<SaveOutcome> WriteReplacing(QSaveFile &file, const QByteArray &bytes);
// Writes the last bytes, makes them durable and puts the file in place.
SaveOutcome FinishReplacing(QSaveFile &file, const QByteArray &rest);

// Replaces the file atomically: a failed or interrupted save leaves the previous file whole.
// A file that cannot be created (a missing folder, a write-protected file) is NotCreated.
SaveOutcome SaveProtocol(const ProtocolTable &table, const QString &fileName);

// Reads protocol text as it arrives, in any number of pieces, keeping only what becomes rows:
// a line containing "Nr." is skipped; TAB separates when the line has one, ";" otherwise; a run
// of separators counts as one; fields beyond the seventh are dropped; a line without a total
// (seventh field) is dropped; LF or CR LF end a line; Ctrl-Z ends the input. A field longer than
// kMaxFieldBytes is no protocol cell: its line is dropped, and it is not kept while it is read.
class ProtocolReader
{
public:
    static constexpr qsizetype kMaxFieldBytes = 1 << 20;

    // False once the input has ended (Ctrl-Z): nothing more is read.
    bool feed(const char *data, qsizetype size);
    void finish();
    void reserveRows(qsizetype rows) { m_cells.reserve(size_t(rows)); }
    // Keeps the lines without a total too (cars that were in the lane when the file was
    // written), for a reader that compares a backup with the history rather than loads it.
    void keepRowsWithoutTotal() { m_keepRowsWithoutTotal = true; }
    bool ended() const { return m_ended; }
    ProtocolCells takeCells() { return std::move(m_cells); }

private:
    struct Fields
    {
        char separator;
        std::array<QByteArray, ProtocolTable::ColumnCount> fields;
        int count = 0;
        bool inRun = false;
        bool started = false;
        bool oversized = false;
        QByteArray current;

        void put(char c);
        void putSpan(const char *data, qsizetype size);
        void end();
        void reset();
    };

    // A line's first fields as read, before they become cells.
    using FieldViews = std::array<QByteArrayView, ProtocolTable::ColumnCount>;

    // Lines that lie whole in the bytes are read in place, without copying their fields; a line
    // that starts in one piece and ends in another, or that holds Ctrl-Z, goes byte by byte.
    const char *readWholeLines(const char *begin, const char *end);
    void readLine(const char *begin, const char *end);
    const char *feedOpenLine(const char *begin, const char *end);
    void putChar(char c);
    void putOrdinary(const char *data, qsizetype size);
    void addRow(const FieldViews &fields);
    ProtocolCells::Cell cell(int column, QByteArrayView field);
    void endLine();

    Fields m_tab { '\t', {} };
    Fields m_semicolon { ';', {} };
    bool m_lineOpen = false;
    bool m_hasTab = false;
    bool m_hasNr = false;
    char m_prev1 = 0;
    char m_prev2 = 0;
    bool m_pendingCR = false;
    bool m_ended = false;
    bool m_keepRowsWithoutTotal = false;
    ProtocolCells m_cells;

    // The cells read so far by their bytes: an open-addressing table per column, so that a text
    // seen before costs one hash and one comparison, and nothing is allocated for it. A text of
    // up to eight bytes is its own key; a longer one is keyed by its hash and compared byte by
    // byte with the copy kept in bytes. The table holds only entry numbers, so that it stays
    // small enough for the processor's caches when a column has many distinct texts.
    struct ByteIndex
    {
        struct Entry
        {
            quint64 key = 0;
            quint32 length = 0;
            ProtocolCells::Cell cell = 0;
        };
        QByteArray bytes; // every distinct longer text, one after the other
        std::vector<qsizetype> ends; // where each entry's text ends in bytes
        std::vector<Entry> entries;
        std::vector<quint32> places; // entry + 1, 0 when free
        // The cells of clock times by the second of the day, 0 while not seen, an hour at a
        // time (made when a time of that hour is first seen: a reader of a few rows never
        // fills a whole day). Rows follow the clock, so that this is read almost in order,
        // where a hash would jump about.
        std::vector<std::vector<ProtocolCells::Cell>> clockHours;
    };
    std::array<ByteIndex, ProtocolTable::ColumnCount> m_index;
};

enum class LoadResult {
    Loaded,
    NotOpened,
    // A read error partway: the rows read before it are there.
    ReadFailed,
    // The rows did not fit in memory: none are there.
    OutOfMemory
};

struct ReadOutcome
{
    LoadResult result = LoadResult::NotOpened;
    ProtocolCells cells;
};
// Reads until the end, a read error or Ctrl-Z. Rows are reserved from the size hint within a
// bound, so that a huge file of no rows costs no memory; running out of memory is an outcome,
// never an exception.
ReadOutcome ReadProtocol(QIODevice &device, qint64 sizeHint = 0, bool withoutTotals = false);
// withoutTotals keeps the rows without a total (see ProtocolReader::keepRowsWithoutTotal()).
ReadOutcome ReadProtocolFile(const QString &fileName, bool withoutTotals = false);
std::vector<ProtocolTable::Row> ParseProtocolText(const QByteArray &bytes);
// The cells as texts, row by row.
std::vector<ProtocolTable::Row> TextRows(const ProtocolCells &cells);
