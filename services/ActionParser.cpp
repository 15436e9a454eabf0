/*
 * Defines the virtual destructor out of line, giving the vtable one home.
 */
#include "services/ActionParser.h"

ActionParser::~ActionParser() = default;
