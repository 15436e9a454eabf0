/*
 * Appends each tool before emitting toolAdded, so directly connected listeners already find it
 * listed.
 */
#include "services/Tools.h"

Tools::Tools(QObject* parent)
    : QObject(parent)
{
}

Tools::~Tools() = default;

void Tools::add(const Json::Value& definition)
{
    ToolPtr tool = std::make_shared<Tool>(definition);
    m_tools.append(tool);
    emit toolAdded(tool->name(), tool->string("scheme"));
}
