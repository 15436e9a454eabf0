/*
 * Sets up the Oniguruma library once per process with the distinct encodings of all callback
 * records, and frees it under the same mutex if that set-up succeeded.
 */
#include "regex/RegexLibrary.h"

#include "regex/CallbackEncoding.h"

#include <algorithm>
#include <vector>

namespace {
bool initialized = false;
}

bool initializeRegexLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Each library object once, although some records share one.
        std::vector<OnigEncoding> libraries;
        for (const CallbackEncoding* encoding : allCallbackEncodings()) {
            if (std::find(libraries.begin(), libraries.end(), encoding->library) == libraries.end())
                libraries.push_back(encoding->library);
        }
        std::lock_guard<std::mutex> guard(onigMutex());
        initialized = onig_initialize(libraries.data(), int(libraries.size())) == ONIG_NORMAL;
    });
    return initialized;
}

void releaseRegexLibrary()
{
    std::lock_guard<std::mutex> guard(onigMutex());
    if (!initialized)
        return;
    onig_end();
    // Makes a second release do nothing. The once flag stays spent, so initializeRegexLibrary then
    // returns false without setting up again.
    initialized = false;
}

std::mutex& onigMutex()
{
    static std::mutex mutex;
    return mutex;
}
