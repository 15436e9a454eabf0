#pragma once
// Control functions called straight from decoded control sequences. A sequence the grammar's
// table decodes always reaches the same overload for one alternative and parameter count, so
// the overload is chosen once, as the action handler would choose it, and later sequences call
// it with their parameters converted in place: no name look-up, no map, no variants.

#include "services/ActionHandler.h"
#include "terminal/ControlSequenceTable.h"
#include "terminal/ShortCopy.h"

#include <QByteArray>
#include <QObject>

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

class BoundControlCalls
{
    static constexpr int kMaxParameters = 2; // what the table decodes

public:
    // Byte-string parameters shorter than this have a buffer per length (see textOf).
    static constexpr int kSizedTexts = 24;
    using TextBuffers = QByteArray[kSizedTexts];
    static constexpr int kUnbound = -1;

    // A control function reached through a member-function pointer, with its arguments read
    // straight into its own types: no meta-call switch, no argument array. Listed by the owner
    // for the functions that host output calls at high rates.
    using DirectFunction = void (*)(QObject* receiver, const char* subject,
                                    const ControlSequenceTable::Decoded& decoded, const int* source,
                                    TextBuffers* texts);
    struct Direct {
        const char* name = nullptr;
        int count = 0;
        int types[kMaxParameters] = {};
        DirectFunction function = nullptr;
    };
    template <auto Method>
    static Direct direct(const char* name);

    BoundControlCalls();
    // The direct calls bind prefers when one has the bound overload's name and parameter types.
    void setDirect(std::vector<Direct> calls) { directs = std::move(calls); }

    // The handle of the overload among candidates that the parameters of decoded select;
    // kUnbound when it is not declared by owner, takes a type not read here, or when the
    // choice could depend on the values (another overload takes the same names).
    int bind(const ActionHandler::Overloads& candidates, const ControlSequenceTable::Decoded& decoded,
             const QMetaObject* owner);
    // Calls the bound overload on receiver with the parameters of decoded, which lie in subject.
    void call(QObject* receiver, int handle, const char* subject, const ControlSequenceTable::Decoded& decoded)
    {
        const Call& bound = calls[size_t(handle)];
        if (bound.direct)
            bound.direct(receiver, subject, decoded, bound.source, texts);
        else
            callMeta(receiver, bound, subject, decoded);
    }

    // The action handler's reading of digits for an integer: 0 for no number, and a number too
    // large for an int is the largest int.
    static int saturatedNumber(const char* text, int length)
    {
        if (length > 9) // may exceed an int
            return longNumber(text, length);
        int value = 0;
        for (int i = 0; i < length; ++i) {
            const unsigned digit = unsigned(text[i] - '0');
            if (digit > 9)
                return 0;
            value = value * 10 + int(digit);
        }
        return value;
    }

private:
    static int longNumber(const char* text, int length);
    // A byte string as a truth value, as a variant converts it.
    static bool truthOf(const char* text, int length)
    {
        if (length == 0 || (length == 1 && text[0] == '0'))
            return false;
        return !(length == 5 && qstrnicmp(text, "false", 5) == 0);
    }
    static const QByteArray& textOf(const char* text, int length, TextBuffers& buffers)
    {
        // Kept between calls: a buffer is reused unless the callee kept a copy. One per short
        // length, as parameters of alternating lengths (a rendition's "38;5;9" and then
        // "48;5;10") would otherwise resize one buffer for every sequence.
        QByteArray& buffer = buffers[length < kSizedTexts ? length : 0];
        if (buffer.size() != length)
            buffer.resize(length);
        copyShortBytes(buffer.data(), text, length);
        return buffer;
    }

    template <class T>
    static decltype(auto) read(const char* subject, const ControlSequenceTable::Parameter& parameter, TextBuffers& buffer)
    {
        const char* text = subject + parameter.begin;
        if constexpr (std::is_same_v<T, int>)
            return saturatedNumber(text, parameter.length);
        else if constexpr (std::is_same_v<T, uchar>)
            return parameter.length > 0 ? uchar(text[0]) : uchar(0);
        else if constexpr (std::is_same_v<T, bool>)
            return truthOf(text, parameter.length);
        else {
            static_assert(std::is_same_v<T, QByteArray>, "a parameter type bound calls do not read");
            return textOf(text, parameter.length, buffer);
        }
    }
    template <class Owner, class... Args, size_t... I>
    static void callDirect(void (Owner::*method)(Args...), QObject* receiver, const char* subject,
                           const ControlSequenceTable::Decoded& decoded, const int* source, TextBuffers* texts,
                           std::index_sequence<I...>)
    {
        (static_cast<Owner*>(receiver)->*method)(
            read<std::decay_t<Args>>(subject, decoded.parameters[source[I]], texts[I])...);
    }
    template <class Owner, class... Args>
    static constexpr size_t arityOf(void (Owner::*)(Args...)) { return sizeof...(Args); }
    template <class Owner, class... Args>
    static Direct describe(void (Owner::*)(Args...), const char* name, DirectFunction function)
    {
        static_assert(sizeof...(Args) <= kMaxParameters, "more parameters than a decoded sequence has");
        Direct out;
        out.name = name;
        out.count = int(sizeof...(Args));
        const int types[] = {qMetaTypeId<std::decay_t<Args>>()..., 0};
        for (int i = 0; i < out.count; ++i)
            out.types[i] = types[i];
        out.function = function;
        return out;
    }

    struct Call {
        // The declaring class's own call function and the method's index within that class:
        // what a direct meta-call reaches in the end, without walking the class chain.
        void (*function)(QObject*, QMetaObject::Call, int, void**) = nullptr;
        int methodIndex = -1;
        int count = 0;
        int types[kMaxParameters] = {};
        int source[kMaxParameters] = {}; // the decoded parameter each method parameter takes
        DirectFunction direct = nullptr;  // taken instead of the meta-call when set
    };
    void callMeta(QObject* receiver, const Call& call, const char* subject,
                  const ControlSequenceTable::Decoded& decoded);

    std::vector<Call> calls;
    std::vector<Direct> directs;
    TextBuffers texts[kMaxParameters]; // reused buffers for byte-string parameters
};

template <auto Method>
BoundControlCalls::Direct BoundControlCalls::direct(const char* name)
{
    const DirectFunction function = [](QObject* receiver, const char* subject,
                                       const ControlSequenceTable::Decoded& decoded, const int* source,
                                       TextBuffers* texts) {
        callDirect(Method, receiver, subject, decoded, source, texts,
                   std::make_index_sequence<arityOf(Method)>{});
    };
    return describe(Method, name, function);
}
