/*
 * Stores a changed option first and announces it afterwards, so the user layer already reflects
 * the change when listeners run.
 */
#include "services/OptionChanges.h"

#include "services/CGlobalConfig.h"
#include "services/JsonSettings.h"

OptionChanges* OptionChanges::instance()
{
    static OptionChanges changes;
    return &changes;
}

bool OptionChanges::setOption(const QByteArray& name, const QVariant& value)
{
    CGlobalConfig* config = CGlobalConfig::instance();
    if (!config)
        return false;
    if (config->option(name, QVariant()) == value)
        return false;
    config->settings()->setValue(name.constData(), value);
    // After a removal, listeners get the invalid value, not the built-in one.
    emit optionChanged(name, value);
    return true;
}
