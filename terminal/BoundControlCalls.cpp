#include "terminal/BoundControlCalls.h"

#include <QMetaType>

#include <climits>
#include <cstring>

namespace {

bool isReadType(int type)
{
    return type == QMetaType::Int || type == QMetaType::QByteArray || type == QMetaType::UChar
        || type == QMetaType::Bool;
}

// A byte string as a truth value, as a variant converts it.
bool truthOf(const char* text, int length)
{
    if (length == 0 || (length == 1 && text[0] == '0'))
        return false;
    return !(length == 5 && qstrnicmp(text, "false", 5) == 0);
}

} // namespace

BoundControlCalls::BoundControlCalls()
{
    // Reserved capacity survives emptying, so short parameters never reallocate.
    for (QByteArray& text : texts)
        text.reserve(64);
}

int BoundControlCalls::longNumber(const char* text, int length)
{
    long long value = 0;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return int(value);
}

int BoundControlCalls::bind(const ActionHandler::Overloads& candidates, const ControlSequenceTable::Decoded& decoded,
                            const QMetaObject* owner)
{
    const int count = decoded.count;
    if (count == 2 && *decoded.parameters[0].name == *decoded.parameters[1].name)
        return kUnbound;
    // The first overload that takes exactly the given names is the one the handler calls;
    // only a failed integer conversion could pass it over, and numbers saturate instead.
    const auto takes = [&](const ActionHandler::Overload& overload, Call* call) {
        if (overload.names.size() != count)
            return false;
        for (int i = 0; i < count; ++i) {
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
        if (overload.method.enclosingMetaObject() != owner)
            return kUnbound;
        for (int i = 0; i < count; ++i)
            if (!isReadType(call.types[i]))
                return kUnbound;
        for (int other = first + 1; other < candidates.size(); ++other)
            if (takes(candidates[other], nullptr))
                return kUnbound;
        call.function = owner->d.static_metacall;
        call.methodIndex = overload.method.methodIndex() - owner->methodOffset();
        if (call.function == nullptr)
            return kUnbound;
        call.count = count;
        calls.push_back(call);
        return int(calls.size() - 1);
    }
    return kUnbound;
}

void BoundControlCalls::call(QObject* receiver, int handle, const char* subject,
                             const ControlSequenceTable::Decoded& decoded)
{
    const Call& call = calls[size_t(handle)];
    void* argv[kMaxParameters + 1] = {}; // no return value asked for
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
        default: {
            // Kept between calls: its buffer is reused unless the callee kept a copy.
            QByteArray& value = texts[i];
            if (value.size() != parameter.length)
                value.resize(parameter.length);
            if (parameter.length > 0)
                memcpy(value.data(), text, size_t(parameter.length));
            argv[i + 1] = &value;
            break;
        }
        }
    }
    call.function(receiver, QMetaObject::InvokeMetaMethod, call.methodIndex, argv);
}
