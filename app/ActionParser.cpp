/*
 * Defines the destructor out of line, with the compiler's default behaviour.
 */
#include "app/ActionParser.h"

ActionParser::~ActionParser() = default;
