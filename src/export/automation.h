#pragma once

#include <QList>
#include <QString>
#include <QVariant>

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
