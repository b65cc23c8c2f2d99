#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <limits>
#include <memory>
#include <stdexcept>

// Late-bound automation: an object is driven by member name with variant arguments, as a
// desktop automation dispatch does. The exports speak only this; engines of our own serve it.

enum class CallKind { Method, MethodOrGet, PropertyGet, PropertyPut };

struct AutomationArg
{
    QVariant value;
    bool byRef = false;
    QString name; // empty for a positional argument

    static AutomationArg ref(const QVariant &v) { return { v, true, QString() }; }
    static AutomationArg val(const QVariant &v) { return { v, false, QString() }; }
    static AutomationArg named(const QString &n, const QVariant &v) { return { v, false, n }; }
};

// A refused call; the export that made it stops there.
class AutomationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A rectangular block of texts, row after row, as one run of UTF-8 with each cell ended by a NUL:
// what a range's Value takes. A large table fits in a few bytes per cell this way, where a variant
// list of string lists costs a variant, a list and a string per cell.
class CellBlock
{
public:
    explicit CellBlock(int columns = 0)
        : m_columns(qMax(columns, 1))
    {
    }

    void reserve(qsizetype cells, qsizetype bytes)
    {
        m_starts.reserve(cells);
        m_text.reserve(bytes);
    }
    void append(QStringView text)
    {
        if (m_text.size() > qsizetype(std::numeric_limits<quint32>::max() - 4 * text.size() - 1)) {
            throw std::length_error("cell block too large");
        }
        m_starts.append(quint32(m_text.size()));
        char ascii[128];
        if (text.size() < qsizetype(sizeof ascii)) {
            qsizetype n = 0;
            for (; n < text.size() && text[n].unicode() < 0x80; ++n) {
                ascii[n] = char(text[n].unicode());
            }
            if (n == text.size()) {
                ascii[n] = '\0';
                m_text.append(ascii, n + 1);
                return;
            }
        }
        m_text.append(text.toUtf8());
        m_text.append('\0');
    }

    int columns() const { return m_columns; }
    qsizetype rows() const { return (m_starts.size() + m_columns - 1) / m_columns; }
    // Cells missing at the end of the last row count as absent.
    bool has(qsizetype row, int column) const
    {
        return column < m_columns && row * m_columns + column < m_starts.size();
    }
    // NUL-terminated UTF-8.
    const char *cell(qsizetype row, int column) const
    {
        return m_text.constData() + m_starts.at(row * m_columns + column);
    }

private:
    int m_columns;
    QByteArray m_text;
    QList<quint32> m_starts;
};
Q_DECLARE_METATYPE(CellBlock)

class AutomationObject;
using AutomationRef = std::shared_ptr<AutomationObject>;
Q_DECLARE_METATYPE(AutomationRef)

class AutomationObject
{
public:
    virtual ~AutomationObject() = default;
    // Results that are objects come back as an AutomationRef in the variant.
    virtual QVariant invoke(const QString &member, CallKind kind, const QList<AutomationArg> &args)
        = 0;

    // Helpers for callers.
    QVariant call(const QString &member, CallKind kind, const QList<AutomationArg> &args = {})
    {
        return invoke(member, kind, args);
    }
    AutomationRef object(
        const QString &member, CallKind kind, const QList<AutomationArg> &args = {})
    {
        const QVariant result = invoke(member, kind, args);
        auto ref = result.value<AutomationRef>();
        if (!ref) {
            throw AutomationError("no object from " + member.toStdString());
        }
        return ref;
    }
};

// Creates automation objects by their programmatic identifier.
class AutomationServer
{
public:
    virtual ~AutomationServer() = default;
    virtual bool isAvailable(const QString &progId) const = 0;
    // Throws AutomationError when the object cannot be created.
    virtual AutomationRef create(const QString &progId) = 0;
};
