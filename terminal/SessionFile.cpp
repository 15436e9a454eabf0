/*
 * Loads a file into a new JsonSettings and passes ownership on success; a failed load frees it.
 */
#include "terminal/SessionFile.h"

#include "services/JsonSettings.h"

#include <memory>

JsonSettings* readSessionFile(const QString& path)
{
    auto settings = std::make_unique<JsonSettings>();
    settings->setUserPath(path);
    if (!settings->loadUser() || settings->userRoot().toMap().isEmpty())
        return nullptr;
    return settings.release();
}
