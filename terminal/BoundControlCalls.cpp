/*
 * Picks an overload by its parameter names once and keeps what is needed to call it again under a
 * handle. The handle is an index into a list that only grows, so it stays valid as more are bound.
 * Calls without a direct function go through callMeta, which converts the text into typed locals
 * and passes their addresses to the class's meta-call function. Byte strings lie in buffers shared
 * by all calls of this object, so a callee that needs one longer must keep its own QByteArray
 * copy.
 */
#include "terminal/BoundControlCalls.h"

#include <QMetaType>

#include <algorithm>
#include <climits>

namespace {

// Must agree with the switch in callMeta, which treats every type without a case of its own as a
// byte string.
bool isReadType(int type)
{
    return type == QMetaType::Int || type == QMetaType::QByteArray || type == QMetaType::UChar
        || type == QMetaType::Bool;
}

} // namespace

BoundControlCalls::BoundControlCalls()
{
    // Each short length has its buffer made at that length; the rest share one whose
    // reserved capacity survives emptying, so that parameters rarely reallocate.
    for (TextBuffers& buffers : texts) {
        buffers[0].reserve(64);
        for (int length = 1; length < kSizedTexts; ++length)
            buffers[length].resize(length);
    }
}

int BoundControlCalls::longNumber(const char* text, int length)
{
    long long value = 0;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        // Capped at each digit, so the product stays below 22 billion and cannot overflow however
        // long the text is. The loop still goes on, as a later non-digit makes the result 0.
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return int(value);
}

int BoundControlCalls::bind(const ActionHandler::Overloads& candidates, const ControlSequenceTable::Decoded& decoded,
                            const QMetaObject* owner)
{
    const int count = decoded.count;
    // Parameters are matched by name, so two of the same name could not be told apart.
    if (count == 2 && *decoded.parameters[0].name == *decoded.parameters[1].name)
        return kUnbound;
    // The first overload that takes exactly the given names is the one the handler calls;
    // only a failed integer conversion could pass it over, and numbers saturate instead.
    const auto takes = [&](const ActionHandler::Overload& overload, Call* call) {
        if (overload.names.size() != count)
            return false;
        for (int i = 0; i < count; ++i) {
            // The order may differ: for a method taking (a, b) and a sequence giving b, then a,
            // source becomes {1, 0}.
            const int source = *decoded.parameters[0].name == overload.names[i] ? 0
                : count == 2 && *decoded.parameters[1].name == overload.names[i] ? 1 : -1;
            if (source < 0)
                return false;
            if (call) {
                call->types[i] = overload.types[i];
                call->source[i] = source;
            }
        }
        return true;
    };
    for (int first = 0; first < candidates.size(); ++first) {
        const ActionHandler::Overload& overload = candidates[first];
        Call call;
        if (!takes(overload, &call))
            continue;
        // The call function and the index below are the owner's own; a method of another class
        // would be reached by a wrong index.
        if (overload.method.enclosingMetaObject() != owner)
            return kUnbound;
        for (int i = 0; i < count; ++i)
            if (!isReadType(call.types[i]))
                return kUnbound;
        // Earlier candidates have already failed to match, so only the later ones can compete.
        for (int other = first + 1; other < candidates.size(); ++other)
            if (takes(candidates[other], nullptr))
                return kUnbound;
        call.function = owner->d.static_metacall;
        // The call function counts from the class's own first method: index 7 with an offset of 5
        // becomes 2.
        call.methodIndex = overload.method.methodIndex() - owner->methodOffset();
        if (call.function == nullptr)
            return kUnbound;
        call.count = count;
        const QByteArray name = overload.method.name();
        for (const Direct& direct : directs) {
            if (direct.count == count && name == direct.name
                && std::equal(direct.types, direct.types + count, call.types)) {
                call.direct = direct.function;
                break;
            }
        }
        calls.push_back(call);
        return int(calls.size() - 1);
    }
    return kUnbound;
}

void BoundControlCalls::callMeta(QObject* receiver, const Call& call, const char* subject,
                                 const ControlSequenceTable::Decoded& decoded)
{
    void* argv[kMaxParameters + 1] = {}; // no return value asked for
    // argv holds only addresses, so the converted values need storage that lasts until the call
    // returns.
    int numbers[kMaxParameters] = {};
    uchar bytes[kMaxParameters] = {};
    bool truths[kMaxParameters] = {};
    for (int i = 0; i < call.count; ++i) {
        const ControlSequenceTable::Parameter& parameter = decoded.parameters[call.source[i]];
        const char* text = subject + parameter.begin;
        switch (call.types[i]) {
        case QMetaType::Int:
            numbers[i] = saturatedNumber(text, parameter.length);
            argv[i + 1] = &numbers[i];
            break;
        case QMetaType::UChar:
            bytes[i] = parameter.length > 0 ? uchar(text[0]) : 0;
            argv[i + 1] = &bytes[i];
            break;
        case QMetaType::Bool:
            truths[i] = truthOf(text, parameter.length);
            argv[i + 1] = &truths[i];
            break;
        default:
            // Each argument has its own set of buffers, so a second byte string does not overwrite
            // the first.
            argv[i + 1] = const_cast<QByteArray*>(&textOf(text, parameter.length, texts[i]));
            break;
        }
    }
    call.function(receiver, QMetaObject::InvokeMetaMethod, call.methodIndex, argv);
}
