/*
 * Turns a text command into a direct Qt meta-call. A lookup in the receiver's method table gives
 * the candidate overloads; the command's prefix is then checked and its arguments are completed
 * with defaults. Each candidate in turn has its parameters converted from text, and the first that
 * fits is used. One route converts and calls at once, the other stores the converted values so
 * that the same call can be repeated without parsing or lookup. Both end in the same helper, which
 * relies on the conversion having produced exactly the types the method expects.
 */
#include "services/ActionHandler.h"

#include "services/ActionParser.h"

#include <QObject>
#include <QVariant>

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr int maxArguments = ActionHandler::kMaxArguments;

// The access test has to happen here, because the meta-call used later goes by method index alone
// and does not check access.
bool isCallable(const QMetaMethod& method)
{
    return method.access() == QMetaMethod::Public
        && (method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method);
}

// Tells an integer too large to parse from text that is no number, since the Qt parsers report
// failure alike for both. Blank text or a lone sign is not an integer.
bool looksLikeInteger(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    int i = (t.startsWith('+') || t.startsWith('-')) ? 1 : 0;
    if (i >= t.size())
        return false;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
    }
    return true;
}

// A decimal integer in [low, high]. Text that is no number gives 0; a number outside the
// range refuses the call instead of being wrapped or cut to something the caller never said.
template<typename T>
bool toInteger(const QByteArray& text, T& out)
{
    // Plain digits, the common case (terminal parameters among them), read without copies.
    if (!text.isEmpty() && text.size() <= 18
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // At most 18 digits stay below 10^18, so the sum cannot wrap before the range test. For a
        // short, "70000" adds up to 70000, exceeds 32767 and is refused.
        qulonglong v = 0;
        for (char c : text)
            v = v * 10 + qulonglong(c - '0');
        if (v > qulonglong(std::numeric_limits<T>::max()))
            return false;
        out = T(v);
        return true;
    }
    // Signs, surrounding spaces, empty text and longer digit strings take this path.
    bool ok = false;
    if constexpr (std::is_signed_v<T>) {
        const qlonglong v = text.trimmed().toLongLong(&ok, 10);
        if (ok && (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()))
            return false;
        out = ok ? T(v) : T(0);
    } else {
        const qulonglong v = text.trimmed().toULongLong(&ok, 10);
        if (ok && v > std::numeric_limits<T>::max())
            return false;
        out = ok ? T(v) : T(0);
    }
    // Twenty nines overflow the parser but look like an integer, so the call is refused; "abc" or
    // "1.5" does not, so it is accepted with out set to 0.
    return ok || !looksLikeInteger(text);
}

template<typename T>
bool integerArgument(const QByteArray& text, QVariant& value)
{
    T v{};
    if (!toInteger(text, v))
        return false;
    // The variant must hold exactly T, because callMethod passes a raw pointer to its payload.
    value = QVariant::fromValue(v);
    return true;
}

template<typename T>
bool realArgument(const QByteArray& text, QVariant& value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Unlike the integer conversion, text that is no number refuses the overload instead of giving
    // 0.
    if (!ok)
        return false;
    value = QVariant::fromValue(T(v));
    return true;
}

// Converts one argument text to the parameter's type; false refuses this overload.
bool convertArgument(const QByteArray& text, int type, const QByteArray& typeName, QVariant& value)
{
    switch (type) {
    case QMetaType::Bool:
        // Never refuses: empty text, "0" and "false" in any case give false, everything else true.
        value = QVariant(QVariant(text).toBool());
        return true;
    case QMetaType::Int:
        return integerArgument<int>(text, value);
    case QMetaType::UInt:
        return integerArgument<uint>(text, value);
    case QMetaType::Short:
        return integerArgument<short>(text, value);
    case QMetaType::UShort:
        return integerArgument<ushort>(text, value);
    case QMetaType::Long:
        return integerArgument<long>(text, value);
    case QMetaType::ULong:
        return integerArgument<ulong>(text, value);
    case QMetaType::LongLong:
        return integerArgument<qlonglong>(text, value);
    case QMetaType::ULongLong:
        return integerArgument<qulonglong>(text, value);
    case QMetaType::Double:
        return realArgument<double>(text, value);
    case QMetaType::Float:
        return realArgument<float>(text, value);
    case QMetaType::QString:
        value = QString::fromUtf8(text);
        return true;
    case QMetaType::QByteArray:
        value = text;
        return true;
    case QMetaType::Char:
        // Only the first byte counts; empty text gives 0.
        value = QVariant::fromValue(char(text.isEmpty() ? 0 : text[0]));
        return true;
    case QMetaType::SChar:
        value = QVariant::fromValue(static_cast<signed char>(text.isEmpty() ? 0 : text[0]));
        return true;
    case QMetaType::UChar:
        value = QVariant::fromValue(static_cast<uchar>(text.isEmpty() ? 0 : text[0]));
        return true;
    case QMetaType::QVariant:
        value = QVariant(text);
        return true;
    default:
        break;
    }
    // This enum has no case above, so it is recognised by its type name and passed as its number
    // in an int payload.
    if (typeName == "Qt::Orientation") {
        int v = 0;
        if (!toInteger(text, v))
            return false;
        value = QVariant(v);
        return true;
    }
    return false;
}

// Calls the overload on receiver with converted arguments; the return value goes to result.
// A direct meta-call: what QMetaMethod::invoke does for a direct connection, without
// checking again the argument types that the conversion already chose.
bool callMethod(QObject* receiver, const ActionHandler::Overload& overload,
                std::array<QVariant, maxArguments>& values, QVariant* result)
{
    const QMetaMethod& method = overload.method;
    // Slot 0 is for the return value and parameter i goes to slot i + 1, hence one more slot than
    // arguments. A null slot 0 makes the generated code drop the return value.
    std::array<void*, maxArguments + 1> argv{};
    for (int i = 0; i < overload.types.size(); ++i) {
        // A QVariant parameter receives the QVariant itself; every other type its payload.
        // Read, never written: constData keeps a prepared value from detaching on every call.
        argv[size_t(i + 1)] = overload.types[i] == QMetaType::QVariant ? &values[size_t(i)]
                                                                       : const_cast<void*>(values[size_t(i)].constData());
    }

    // Without a result to fill, the method is treated as returning nothing, which avoids creating
    // storage for the value.
    const int returnType = result ? method.returnType() : int(QMetaType::Void);
    if (returnType == QMetaType::Void || returnType == QMetaType::UnknownType) {
        // A negative number means some class in the receiver's hierarchy took the method index;
        // otherwise nothing was called.
        const bool ok = QMetaObject::metacall(receiver, QMetaObject::InvokeMetaMethod, method.methodIndex(), argv.data()) < 0;
        if (ok && result)
            *result = QVariant();
        return ok;
    }

    // The method assigns to this storage, so it must be a constructed object of the return type.
    // If none can be made, the method is not called.
    void* returned = QMetaType::create(returnType);
    if (!returned)
        return false;
    argv[0] = returned;
    const bool ok = QMetaObject::metacall(receiver, QMetaObject::InvokeMetaMethod, method.methodIndex(), argv.data()) < 0;
    if (ok)
        *result = QVariant(returnType, returned);
    // The variant above holds its own copy, so the storage is released whether or not the call
    // succeeded.
    QMetaType::destroy(returnType, returned);
    return ok;
}

} // namespace

ActionHandler::~ActionHandler() = default;

QMap<QByteArray, QByteArray> ActionHandler::defaultArguments(const QByteArray&) const
{
    return {};
}

ActionHandler::MethodTable ActionHandler::collectMethods() const
{
    MethodTable table;
    // The handler is not itself a QObject; this cross-cast reaches the object it is mixed into,
    // and gives an empty table if there is none.
    const QObject* receiver = dynamic_cast<const QObject*>(this);
    if (!receiver)
        return table;
    const QMetaObject* meta = receiver->metaObject();
    bool mostDerived = true;
    // The walk ends at the first ancestor without the "Super" name, even if another one follows
    // further up. The receiver's own class is taken whatever its name.
    while (meta && (mostDerived || QByteArray(meta->className()).startsWith("Super"))) {
        // Starting at the offset takes only the methods this class adds; inherited ones wait for
        // their own class's turn.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (isCallable(method))
                table.insert(method.name(), method);
        }
        meta = meta->superClass();
        mostDerived = false;
    }
    return table;
}

ActionHandler::Overloads ActionHandler::overloads(const QByteArray& name) const
{
    Overloads found;
    // QMultiHash::values lists the entries added last first.
    for (const QMetaMethod& method : methods().values(name)) {
        Overload overload{method, method.parameterNames(), method.parameterTypes(), {}};
        // Type ids are read singly because parameterTypes() gives only names. convertArgument
        // needs both.
        for (int i = 0; i < method.parameterCount(); ++i)
            overload.types << method.parameterType(i);
        found << overload;
    }
    return found;
}

bool ActionHandler::invokeMethod(const ActionParser& command, QVariant* result)
{
    return invokeOverloads(overloads(command.name), command, result);
}

namespace {

// Converts the arguments that overload takes; false when one is missing or does not convert.
bool convertArguments(const ActionHandler::Overload& overload, const QMap<QByteArray, QByteArray>& arguments,
                      std::array<QVariant, maxArguments>& values)
{
    const int count = overload.types.size();
    // An argument the overload does not take refuses it, defaults included. With parameters x and
    // y, giving x, y and z fails here (2 < 3), while giving only x fails in the loop at y.
    if (count < arguments.size() || count > maxArguments)
        return false;
    for (int i = 0; i < count; ++i) {
        const auto found = arguments.constFind(overload.names[i]);
        if (found == arguments.cend()
            || !convertArgument(found.value(), overload.types[i], overload.typeNames[i], values[size_t(i)]))
            return false;
    }
    return true;
}

} // namespace

QObject* ActionHandler::receiverFor(const ActionParser& command, QMap<QByteArray, QByteArray>& arguments)
{
    if (!prefixes().contains(command.prefix))
        return nullptr;
    arguments = command.arguments;
    const QMap<QByteArray, QByteArray> defaults = defaultArguments(command.name);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // A value given in the command wins even when it is empty.
        if (!arguments.contains(it.key()))
            arguments.insert(it.key(), it.value());
    }
    return dynamic_cast<QObject*>(this);
}

bool ActionHandler::invokeOverloads(const Overloads& candidates, const ActionParser& command, QVariant* result)
{
    QMap<QByteArray, QByteArray> arguments;
    QObject* receiver = receiverFor(command, arguments);
    if (!receiver)
        return false;
    for (const Overload& overload : candidates) {
        std::array<QVariant, maxArguments> values;
        // A failed call moves on to the next overload, just as a failed conversion does.
        if (convertArguments(overload, arguments, values) && callMethod(receiver, overload, values, result))
            return true;
    }
    return false;
}

bool ActionHandler::prepareCall(const Overloads& candidates, const ActionParser& command, PreparedCall& out)
{
    QMap<QByteArray, QByteArray> arguments;
    if (!receiverFor(command, arguments))
        return false;
    for (const Overload& overload : candidates) {
        // A refused overload may leave some converted values behind in out, so its contents count
        // only when this function returns true.
        if (convertArguments(overload, arguments, out.values)) {
            out.overload = overload;
            return true;
        }
    }
    return false;
}

bool ActionHandler::callPrepared(QObject* receiver, PreparedCall& call)
{
    // The method index is meaningful only for the class the overload was read from, so receiver
    // must be of that class.
    return callMethod(receiver, call.overload, call.values, nullptr);
}
