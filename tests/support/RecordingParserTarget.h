#pragma once
// A parser target for tests that records what the parser does, in order: "T:<text>" for printed
// runs, "A:<action>(k=v,...)" for calls. checkControlCharacter goes back to the parser as the
// session would send it.

#include "regex/BoundedCharLength.h"
#include "regex/CallbackEncoding.h"
#include "terminal/TerminalParser.h"

#include <QByteArrayList>

class RecordingTarget : public TerminalParser::Target
{
public:
    TerminalParser* parser = nullptr;
    bool eightBit = false;
    QByteArrayList events;

    void printText(const QByteArray& bytes) override { events << "T:" + bytes; }
    void invokeAction(const QByteArray& action, const QMap<QByteArray, QByteArray>& parameters, bool) override
    {
        if (action == "checkControlCharacter") {
            parser->setCheckControl();
            return;
        }
        QByteArrayList args;
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            args << it.key() + "=" + it.value();
        events << "A:" + action + "(" + args.join(',') + ")";
    }
    bool eightBitControls() const override { return eightBit; }
    int characterLength(const char* bytes, int available) const override
    {
        return boundedCharLength(CallbackEncodingUTF8, bytes, available, true);
    }
};
