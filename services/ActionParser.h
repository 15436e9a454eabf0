#pragma once
#include <QByteArray>
#include <QMap>

// One command addressed to an object by text: the name of the method to call, the kind of
// receiver it addresses, and named argument values as bytes. Its users fill it in;
// ActionHandler::invokeMethod runs it.
class ActionParser
{
public:
    virtual ~ActionParser();

    QByteArray name;
    QByteArray prefix;
    QMap<QByteArray, QByteArray> arguments;
};
