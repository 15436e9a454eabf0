#include "services/SharedConfig.h"

QVariant SharedConfig::value(const char* name, const QVariant& defaultValue) const
{
    return m_values.value(QString::fromUtf8(name), defaultValue);
}

void SharedConfig::setValue(const char* name, const QVariant& value, bool notify)
{
    const QString key = QString::fromUtf8(name);
    const QVariant old = m_values.value(key);
    if (old == value)
        return;
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
    if (!notify)
        return;
    // A copy, so a handler that registers others does not extend this round; one that an
    // earlier handler removed (and perhaps destroyed) is skipped.
    const QList<SharedConfigHandler*> handlers = m_handlers;
    for (SharedConfigHandler* handler : handlers) {
        if (m_handlers.contains(handler))
            handler->configChanged(name, old, value);
    }
}

void SharedConfig::addHandler(SharedConfigHandler* handler)
{
    m_handlers.append(handler);
}

void SharedConfig::removeHandler(SharedConfigHandler* handler)
{
    if (handler)
        m_handlers.removeOne(handler);
}
