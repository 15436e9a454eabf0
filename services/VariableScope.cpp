/*
 * Finds the nearest scope by dynamic_cast, since VariableScope is not a QObject.
 */
#include "services/VariableScope.h"

#include <QObject>

VariableScope* VariableScope::of(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* scope = dynamic_cast<VariableScope*>(o))
            return scope;
    }
    return nullptr;
}
