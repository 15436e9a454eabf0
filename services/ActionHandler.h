#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaMethod>
#include <QMultiHash>
#include <QVariant>
#include <QVector>

#include <array>

class ActionParser;

// Mix-in for QObject classes that accept commands as text (ActionParser): the command's
// name selects a method of the receiver and its named arguments are converted to the
// method's parameter types.
//
// Only public slots and invokable methods can be called, never signals or anything
// non-public, and a parameter whose text cannot be converted refuses that overload.
class ActionHandler
{
public:
    using MethodTable = QMultiHash<QByteArray, QMetaMethod>;

    virtual ~ActionHandler();

    // The callable methods of the receiver's class; receivers build it once per class
    // (a function-local static filled by collectMethods()) and share it.
    virtual const MethodTable& methods() const = 0;
    // The command prefixes the receiver answers to.
    virtual QList<QByteArray> prefixes() const = 0;
    // Values for arguments a command may leave out; the command's own values win.
    virtual QMap<QByteArray, QByteArray> defaultArguments(const QByteArray& methodName) const;
    // Calls the first method named by the command whose parameters are all given and
    // convert; true when a call succeeded. result (may be null) receives the return value
    // (cleared for a method returning nothing) and is untouched when nothing was called.
    virtual bool invokeMethod(const ActionParser& command, QVariant* result);

    // One callable overload with its parameter names and types read out once.
    struct Overload {
        QMetaMethod method;
        QList<QByteArray> names;
        QList<QByteArray> typeNames;
        QVector<int> types;
    };
    using Overloads = QVector<Overload>;
    // The overloads a command of this name tries, in invokeMethod's order. Callers that run
    // one name many times keep the result instead of looking it up on every call.
    Overloads overloads(const QByteArray& name) const;
    // invokeMethod with the look-up already done by overloads(command.name).
    bool invokeOverloads(const Overloads& candidates, const ActionParser& command, QVariant* result);

    // QMetaMethod::invoke takes at most ten arguments.
    static constexpr int kMaxArguments = 10;
    // The overload invokeOverloads would call for one command, with its arguments converted:
    // chosen once by callers that make the same call many times.
    struct PreparedCall {
        Overload overload;
        std::array<QVariant, kMaxArguments> values;
    };
    // False when invokeOverloads would call nothing.
    bool prepareCall(const Overloads& candidates, const ActionParser& command, PreparedCall& out);
    // Makes a prepared call on receiver (this handler), its return value dropped.
    static bool callPrepared(QObject* receiver, PreparedCall& call);

    // The methods of the receiver's own class and of its ancestors whose class names begin
    // with "Super". Overloads of one name are tried from the farthest such ancestor to the
    // most derived class, and within a class from the highest method index down (so the
    // shorter forms made for default parameters come first).
    MethodTable collectMethods() const;

private:
    // The receiver (this, as an object) when it answers to command's prefix, with command's
    // arguments completed by the defaults in arguments; null when it does not answer.
    QObject* receiverFor(const ActionParser& command, QMap<QByteArray, QByteArray>& arguments);
};
