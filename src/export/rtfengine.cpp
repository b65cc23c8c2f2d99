// "Word.Basic" served by an engine of our own that reads and writes RTF.

#include "builtinengines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Appends one character as RTF.
inline char *putEscaped(char *out, char16_t u)
{
    // These three characters build RTF's own syntax and need a backslash to appear as text.
    // Control characters other than TAB become a blank further down, since a bare line end in RTF
    // is not text.
    if (u == '\\' || u == '{' || u == '}') {
        *out++ = '\\';
        *out++ = char(u);
    } else if (u == '\t') {
        // The blank ends the control word and is not shown.
        std::memcpy(out, "\\tab ", 5);
        out += 5;
    } else if (u < 0x20) {
        *out++ = ' ';
    } else if (u < 0x80) {
        *out++ = char(u);
    } else {
        out += std::snprintf(out, 10, "\\u%d?", int(qint16(u)));
    }
    return out;
}
constexpr qsizetype kMaxEscapedChar = 10;

void appendEscaped(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    // Room for the worst case is made once and cut back at the end, so the loop needs no size
    // checks and the pointer stays valid.
    out.resize(at + text.size() * kMaxEscapedChar);
    char *p = out.data() + at;
    for (QChar c : text) {
        p = putEscaped(p, c.unicode());
    }
    out.resize(p - out.constData());
}

// A line of fields separated by TAB, as table cells: a field in double quotes loses them, its
// doubled quotes become one; missing fields are empty, fields beyond the columns are dropped.
void appendTabbedCells(QByteArray &out, QStringView line, int columns)
{
    const qsizetype at = out.size();
    // Beside the characters, each column may add one "\cell " of 6 bytes. Anyone who lengthens
    // that text must raise the number too.
    out.resize(at + line.size() * kMaxEscapedChar + qsizetype(columns) * 6);
    char *p = out.data() + at;
    int column = 0;
    qsizetype fieldLength = 0;
    bool quoted = false;
    bool inQuotes = false;
    auto put = [&](char16_t u) {
        if (column < columns) {
            p = putEscaped(p, u);
        }
        // Counts the characters of dropped fields too, so that a quote in the middle of one is
        // still taken as text and its TABs are told apart correctly.
        ++fieldLength;
    };
    auto endField = [&] {
        if (column < columns) {
            std::memcpy(p, "\\cell ", 6);
            p += 6;
        }
        ++column;
        fieldLength = 0;
        quoted = false;
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t u = line[i].unicode();
        if (inQuotes) {
            if (u == '"') {
                // A doubled quote stands for one, and the second is skipped. With three columns,
                // the line "a""b" TAB x gives the cells a"b, x and an empty one.
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    put(u);
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // A TAB inside quotes is part of the text and comes out as \tab, not as the end of
                // the cell.
                put(u);
            }
        } else if (u == '\t') {
            endField();
        } else if (u == '"' && fieldLength == 0 && !quoted) {
            // Only a quote at the very start of a field opens a quoted one: 5" keeps its quote as
            // text.
            inQuotes = quoted = true;
        } else {
            put(u);
        }
    }
    // The last field has no TAB behind it; an empty line still ends one empty field here.
    endField();
    // A row must have as many \cell as its definition has \cellx, so short lines are filled up.
    while (column < columns) {
        endField();
    }
    out.resize(p - out.constData());
}

// Where the body of an RTF document starts: after the header groups and control words, at the
// first paragraph control or text.
qsizetype bodyStart(const QByteArray &rtf)
{
    qsizetype i = rtf.indexOf("{\\rtf");
    if (i < 0) {
        return -1;
    }
    // Steps over the five characters of the opening brace and \rtf.
    i += 5;
    // The version number belongs to \rtf.
    while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf.at(i)))) {
        ++i;
    }
    while (i < rtf.size()) {
        const char c = rtf.at(i);
        if (c == '{') {
            // Skips a whole group, such as the font table, by counting braces. The character after
            // a backslash is passed over, so an escaped brace does not count. A group that is
            // never closed runs to the end and leads to -1.
            int depth = 0;
            for (; i < rtf.size(); ++i) {
                if (rtf.at(i) == '\\') {
                    ++i;
                } else if (rtf.at(i) == '{') {
                    ++depth;
                } else if (rtf.at(i) == '}' && --depth == 0) {
                    ++i;
                    break;
                }
            }
        } else if (c == '\\') {
            qsizetype j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf.at(j)))) {
                ++j;
            }
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            // The position of the backslash is returned, so the control word stays with the body:
            // for {\rtf1\ansi{\fonttbl ...}\pard Hi} the body begins at \pard.
            if (word == "pard" || word == "sectd" || word == "par" || word == "plain") {
                return i;
            }
            while (j < rtf.size()
                && (std::isdigit(static_cast<unsigned char>(rtf.at(j))) || rtf.at(j) == '-')) {
                ++j;
            }
            // One blank after a control word belongs to it; a second one would not.
            if (j < rtf.size() && rtf.at(j) == ' ') {
                ++j;
            }
            // A backslash without letters behind it, as in \*, is a symbol of two characters.
            i = word.isEmpty() ? i + 2 : j;
        } else if (c == '\r' || c == '\n' || c == ' ') {
            ++i;
        } else {
            return i;
        }
    }
    return -1;
}

// Holds a document as four pieces that are joined on saving: the template's header, the inserted
// blocks, the unfinished last line and the rest of the template. Callers drive it by command name:
// FileOpen first, then Insert, LineUp with extension over the lines just inserted, TextToTable and
// at last FileSaveAs. Every command that touches the document throws until a template is open.
class WordBasic final : public AutomationObject
{
public:
    explicit WordBasic(BuiltInAutomation::Opener opener)
        : m_opener(std::move(opener))
    {
    }

    // Runs when the last reference goes, so the opener must remain callable until then.
    ~WordBasic() override
    {
        // Maximized and not closed: the user is to see the saved document.
        if (m_maximized && !m_closed && !m_savedPath.isEmpty() && m_opener) {
            m_opener(m_savedPath);
        }
    }

    QVariant invoke(const QString &member, CallKind, const QList<AutomationArg> &args) override
    {
        // A missing argument becomes an empty value, which reads as 0 or as empty text in the
        // commands below.
        auto arg = [&args](int i) { return i < args.size() ? args[i].value : QVariant(); };
        auto named = [&args](const QString &name) {
            for (const AutomationArg &a : args) {
                if (a.name == name) {
                    return a.value;
                }
            }
            return QVariant();
        };
        if (member == QLatin1String("AppMaximize")) {
            m_maximized = true;
        } else if (member == QLatin1String("AppMinimize")) {
            m_maximized = false;
        } else if (member == QLatin1String("AppClose")) {
            m_closed = true;
        } else if (member == QLatin1String("FileOpen")) {
            fileOpen(arg(0).toString());
        } else if (member == QLatin1String("Insert")) {
            insert(arg(0).toString());
        } else if (member == QLatin1String("LineUp")) {
            lineUp(arg(0).toInt(), arg(1).toInt() != 0);
        } else if (member == QLatin1String("TextToTable")) {
            textToTable(named(QStringLiteral("ConvertFrom")).toInt(),
                named(QStringLiteral("NumColumns")).toInt());
        } else if (member == QLatin1String("FileSaveAs")) {
            fileSaveAs(arg(0).toString());
        } else {
            throw AutomationError("Word.Basic has no command " + member.toStdString());
        }
        return QVariant();
    }

private:
    // A paragraph, or a row of a table (its TAB-separated text is split when it is written).
    struct Block
    {
        // The characters belong to a string in m_inserted. That list may grow, because a moved
        // QString keeps its character data, but its strings must not be changed or removed while
        // blocks exist.
        QStringView text; // into one of m_inserted
        int columns = 0; // a table row when above 0
        int table = 0; // rows of one table share it
    };

    void fileOpen(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw AutomationError("the template cannot be opened");
        }
        const QByteArray rtf = file.readAll();
        const qsizetype start = bodyStart(rtf);
        const qsizetype end = rtf.lastIndexOf('}');
        // All checks come before the first member is changed, so a template that is refused leaves
        // the open document as it was.
        if (start < 0 || end < start) {
            throw AutomationError("the template is no RTF document");
        }
        m_header = rtf.left(start);
        // The closing brace is left out here and put back by fileSaveAs().
        m_rest = rtf.mid(start, end - start);
        // Blocks and strings go together, as blocks left behind would point into freed text.
        m_blocks.clear();
        m_inserted.clear();
        m_open = true;
    }

    void insert(const QString &text)
    {
        requireOpen();
        m_inserted << text;
        const QStringView all = m_inserted.constLast();
        qsizetype from = 0;
        // Splits at LF and drops a CR before it: "a", CR LF, "b", LF, "c" gives the blocks a and
        // b, and c becomes the tail.
        for (qsizetype end = all.indexOf(QLatin1Char('\n')); end >= 0;
             from = end + 1, end = all.indexOf(QLatin1Char('\n'), from)) {
            const qsizetype cut = end > from && all[end - 1] == QLatin1Char('\r') ? 1 : 0;
            m_blocks.push_back({ all.mid(from, end - from - cut), 0, 0 });
        }
        // The text after the last line end stays on the line of the insertion point.
        m_tail = all.mid(from).toString();
        m_selectionStart = qsizetype(m_blocks.size());
    }

    void lineUp(int count, bool extend)
    {
        requireOpen();
        // With 5 blocks, going up 3 lines starts the selection at index 2 and covers blocks 2 to
        // 4. Going up further than there are lines stops at the first.
        m_selectionStart = qMax<qsizetype>(0, qsizetype(m_blocks.size()) - count);
        m_extended = extend;
    }

    void textToTable(int convertFrom, int columns)
    {
        requireOpen();
        if (convertFrom != 1 || columns < 1 || !m_extended) {
            throw AutomationError("TextToTable needs a selection of tab-separated lines");
        }
        // Reached after a LineUp of 0 lines, when the selection starts behind the last block.
        if (m_selectionStart >= qsizetype(m_blocks.size())) {
            // A table of no rows is an empty paragraph.
            m_blocks.push_back({ QStringView(), 0, 0 });
            return;
        }
        // Each conversion has its own number, by which fileSaveAs() sees where one table ends even
        // if another follows directly.
        ++m_tables;
        // The selection runs from its start to the last block, so all of these lines become rows.
        for (size_t i = size_t(m_selectionStart); i < m_blocks.size(); ++i) {
            m_blocks[i].columns = columns;
            m_blocks[i].table = m_tables;
        }
    }

    void fileSaveAs(const QString &path)
    {
        requireOpen();
        // Written in pieces as it is made: the document is never whole in memory.
        constexpr qsizetype kChunk = 1 << 18;
        // Writes to a temporary file that takes the target's place only on commit(). An exception
        // before that leaves an existing document untouched.
        QSaveFile file(QFileInfo(path).absoluteFilePath());
        if (!file.open(QIODevice::WriteOnly)) {
            throw AutomationError("the document cannot be saved");
        }
        bool ok = file.write(m_header) == m_header.size();
        QByteArray chunk;
        chunk.reserve(kChunk + 4096);
        auto flush = [&] {
            // After the first failed write nothing more is written; the failure is reported once,
            // at the end.
            ok = ok && file.write(chunk) == chunk.size();
            chunk.resize(0);
        };
        QByteArray rowStart; // the row definition, the same for every row of one width
        int rowStartColumns = -1;
        for (size_t i = 0; i < m_blocks.size(); ++i) {
            const Block &b = m_blocks[i];
            if (b.columns == 0) {
                chunk += "\\pard\\plain ";
                appendEscaped(chunk, b.text);
                chunk += "\\par\n";
            } else {
                // The definition is built again only when the number of columns changes, not for
                // each row.
                if (b.columns != rowStartColumns) {
                    rowStart = "\\trowd\\trgaph70\\trleft0";
                    for (int c = 0; c < b.columns; ++c) {
                        // \cellx gives a cell's right edge counted from the left, not its width:
                        // three columns get 1300, 2600 and 3900.
                        rowStart += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                                    "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx"
                            + QByteArray::number(1300 * (c + 1));
                    }
                    rowStart += "\n\\pard\\plain\\intbl ";
                    rowStartColumns = b.columns;
                }
                chunk += rowStart;
                appendTabbedCells(chunk, b.text, b.columns);
                chunk += "\\row\n";
                // Resets the paragraph after a table's last row, so that what follows does not
                // inherit \intbl and end up in the table.
                if (i + 1 == m_blocks.size() || m_blocks[i + 1].table != b.table) {
                    chunk += "\\pard\\plain\n";
                }
            }
            if (chunk.size() >= kChunk) {
                flush();
            }
        }
        // Written without \par, so the rest of the template follows directly behind it.
        if (!m_tail.isEmpty()) {
            appendEscaped(chunk, m_tail);
        }
        chunk += m_rest;
        chunk += "}\n";
        flush();
        if (!ok || !file.commit()) {
            throw AutomationError("the document cannot be saved");
        }
        // Set only after the commit, so the destructor never opens a document that was not saved.
        m_savedPath = QFileInfo(path).absoluteFilePath();
    }

    void requireOpen() const
    {
        if (!m_open) {
            throw AutomationError("no document is open");
        }
    }

    BuiltInAutomation::Opener m_opener;
    bool m_maximized = false;
    bool m_closed = false;
    bool m_open = false;
    bool m_extended = false;
    QByteArray m_header;
    QByteArray m_rest;
    QStringList m_inserted;
    std::vector<Block> m_blocks;
    int m_tables = 0;
    QString m_tail;
    qsizetype m_selectionStart = 0;
    QString m_savedPath;
};

} // namespace

AutomationRef CreateWordBasic(BuiltInAutomation::Opener opener)
{
    return std::make_shared<WordBasic>(std::move(opener));
}
