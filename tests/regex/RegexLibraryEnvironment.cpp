// Sets the pattern library up once for the whole test executable, as the program's start-up
// does, before any test compiles or matches.
#include "regex/RegexLibrary.h"

#include <gtest/gtest.h>

namespace {

class RegexLibraryEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(initializeRegexLibrary()); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new RegexLibraryEnvironment);

} // namespace
