#pragma once
// Control functions called straight from decoded control sequences. A sequence the grammar's
// table decodes always reaches the same overload for one alternative and parameter count, so
// the overload is chosen once, as the action handler would choose it, and later sequences call
// it with their parameters converted in place: no name look-up, no map, no variants.

#include "services/ActionHandler.h"
#include "terminal/ControlSequenceTable.h"

#include <QByteArray>

#include <vector>

#include <QObject>

class BoundControlCalls
{
public:
    static constexpr int kUnbound = -1;

    BoundControlCalls();

    // The handle of the overload among candidates that the parameters of decoded select;
    // kUnbound when it is not declared by owner, takes a type not read here, or when the
    // choice could depend on the values (another overload takes the same names).
    int bind(const ActionHandler::Overloads& candidates, const ControlSequenceTable::Decoded& decoded,
             const QMetaObject* owner);
    // Calls the bound overload on receiver with the parameters of decoded, which lie in subject.
    void call(QObject* receiver, int handle, const char* subject, const ControlSequenceTable::Decoded& decoded);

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
    static constexpr int kMaxParameters = 2; // what the table decodes
    struct Call {
        // The declaring class's own call function and the method's index within that class:
        // what a direct meta-call reaches in the end, without walking the class chain.
        void (*function)(QObject*, QMetaObject::Call, int, void**) = nullptr;
        int methodIndex = -1;
        int count = 0;
        int types[kMaxParameters] = {};
        int source[kMaxParameters] = {}; // the decoded parameter each method parameter takes
    };
    std::vector<Call> calls;
    QByteArray texts[kMaxParameters]; // reused buffers for byte-string parameters
};
