#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

namespace platform::word {

// The marker for an argument that the caller leaves out, so that the callee uses its default.
// It is a value of its own type: never equal to an empty string, zero or an invalid QVariant.
QVariant omitted();
bool isOmitted(const QVariant& value);

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

// An object reached by member names at run time ("late binding"). Names are matched without
// regard to case ("ActiveDocument" == "activedocument"); arguments are positional, and any of
// them may be the omitted() marker. Objects travel inside QVariant (see toVariant/toDispatch),
// so a caller can hand a returned document back as an argument.
class Dispatch : public std::enable_shared_from_this<Dispatch> {
public:
    virtual ~Dispatch();

    // The class name shown in error messages ("Application", "Documents", ...).
    virtual QString className() const = 0;

    // Calls a method or reads a property. An unknown member throws Error naming it; wrong
    // arguments throw Error naming the member.
    QVariant call(const QString& member, const QVariantList& args = {});
    // Writes a property ("property put").
    void put(const QString& member, const QVariant& value);

protected:
    using Method = std::function<QVariant(const QVariantList& args)>;
    using Setter = std::function<void(const QVariant& value)>;
    // A method, or a readable property (called with no arguments).
    void addMethod(const QString& name, Method method);
    // A property that can also be written.
    void addProperty(const QString& name, Method getter, Setter setter);

private:
    struct Member {
        QString name;
        Method get;
        Setter set;
    };
    const Member& member(const QString& name) const;
    QHash<QString, Member> m_members;
};

// An object in a QVariant and back. toDispatch gives nullptr when the variant holds no object.
QVariant toVariant(const DispatchPtr& object);
DispatchPtr toDispatch(const QVariant& value);

// Argument helpers for implementations: the argument at `index`, or `fallback` when it is
// missing or omitted.
QVariant argument(const QVariantList& args, int index, const QVariant& fallback = {});

// Creates the automation object registered under `progId`. Known: "Word.Application" (a new
// word processor, see WordApplication.h). Anything else throws Error.
DispatchPtr createObject(const QString& progId);

} // namespace platform::word

Q_DECLARE_METATYPE(platform::word::DispatchPtr)
