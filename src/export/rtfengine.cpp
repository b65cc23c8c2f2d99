// "Word.Basic" served by an engine of our own that reads and writes RTF.

#include "builtinengines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cctype>

namespace {

QByteArray rtfEscaped(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

// Fields separated by TAB; a field in double quotes loses them, its doubled quotes become one.
QStringList splitTabbed(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('\t')) {
            fields << field;
            field.clear();
            quoted = false;
        } else if (c == QLatin1Char('"') && field.isEmpty() && !quoted) {
            inQuotes = quoted = true;
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

// Where the body of an RTF document starts: after the header groups and control words, at the
// first paragraph control or text.
qsizetype bodyStart(const QByteArray &rtf)
{
    qsizetype i = rtf.indexOf("{\\rtf");
    if (i < 0) {
        return -1;
    }
    i += 5;
    // The version number belongs to \rtf.
    while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf.at(i)))) {
        ++i;
    }
    while (i < rtf.size()) {
        const char c = rtf.at(i);
        if (c == '{') {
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
            if (word == "pard" || word == "sectd" || word == "par" || word == "plain") {
                return i;
            }
            while (j < rtf.size()
                && (std::isdigit(static_cast<unsigned char>(rtf.at(j))) || rtf.at(j) == '-')) {
                ++j;
            }
            if (j < rtf.size() && rtf.at(j) == ' ') {
                ++j;
            }
            i = word.isEmpty() ? i + 2 : j;
        } else if (c == '\r' || c == '\n' || c == ' ') {
            ++i;
        } else {
            return i;
        }
    }
    return -1;
}

class WordBasic final : public AutomationObject
{
public:
    explicit WordBasic(BuiltInAutomation::Opener opener)
        : m_opener(std::move(opener))
    {
    }

    ~WordBasic() override
    {
        // Maximized and not closed: the user is to see the saved document.
        if (m_maximized && !m_closed && !m_savedPath.isEmpty() && m_opener) {
            m_opener(m_savedPath);
        }
    }

    QVariant invoke(const QString &member, CallKind, const QList<AutomationArg> &args) override
    {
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
    struct Block
    {
        QString text; // a paragraph
        QList<QStringList> rows; // or a table, when rows is not empty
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
        if (start < 0 || end < start) {
            throw AutomationError("the template is no RTF document");
        }
        m_header = rtf.left(start);
        m_rest = rtf.mid(start, end - start);
        m_blocks.clear();
        m_open = true;
    }

    void insert(const QString &text)
    {
        requireOpen();
        const QStringList lines = QString(text)
                                      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                      .split(QLatin1Char('\n'));
        // The text after the last line end stays on the line of the insertion point.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            m_blocks << Block { lines[i], {} };
        }
        m_tail = lines.last();
        m_selectionStart = m_blocks.size();
    }

    void lineUp(int count, bool extend)
    {
        requireOpen();
        m_selectionStart = qMax<qsizetype>(0, m_blocks.size() - count);
        m_extended = extend;
    }

    void textToTable(int convertFrom, int columns)
    {
        requireOpen();
        if (convertFrom != 1 || columns < 1 || !m_extended) {
            throw AutomationError("TextToTable needs a selection of tab-separated lines");
        }
        Block table;
        for (qsizetype i = m_selectionStart; i < m_blocks.size(); ++i) {
            QStringList cells = splitTabbed(m_blocks[i].text);
            while (cells.size() < columns) {
                cells << QString();
            }
            table.rows << cells.mid(0, columns);
        }
        m_blocks.erase(m_blocks.begin() + m_selectionStart, m_blocks.end());
        m_blocks << table;
    }

    void fileSaveAs(const QString &path)
    {
        requireOpen();
        QByteArray body;
        for (const Block &b : m_blocks) {
            if (b.rows.isEmpty()) {
                body += "\\pard\\plain " + rtfEscaped(b.text) + "\\par\n";
                continue;
            }
            for (const QStringList &row : b.rows) {
                body += "\\trowd\\trgaph70\\trleft0";
                for (int c = 0; c < row.size(); ++c) {
                    body += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                            "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx"
                        + QByteArray::number(1300 * (c + 1));
                }
                body += "\n\\pard\\plain\\intbl ";
                for (const QString &cell : row) {
                    body += rtfEscaped(cell) + "\\cell ";
                }
                body += "\\row\n";
            }
            body += "\\pard\\plain\n";
        }
        if (!m_tail.isEmpty()) {
            body += rtfEscaped(m_tail);
        }
        QSaveFile file(QFileInfo(path).absoluteFilePath());
        if (!file.open(QIODevice::WriteOnly) || file.write(m_header + body + m_rest + "}\n") < 0
            || !file.commit()) {
            throw AutomationError("the document cannot be saved");
        }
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
    QList<Block> m_blocks;
    QString m_tail;
    qsizetype m_selectionStart = 0;
    QString m_savedPath;
};

} // namespace

AutomationRef CreateWordBasic(BuiltInAutomation::Opener opener)
{
    return std::make_shared<WordBasic>(std::move(opener));
}
