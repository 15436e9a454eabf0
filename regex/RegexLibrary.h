#pragma once
// Process-wide set-up of the pattern library.

#include <mutex>

// Initialises the library for every encoding it provides, once per process; later calls
// return the first call's answer. Call it before any thread compiles or matches (the
// application's start-up and every test executable that uses the library do). False when the
// library could not set up its tables (out of memory).
bool initializeRegexLibrary();

// Frees the library's tables at the end of the process, after every thread stopped matching;
// nothing when it was never initialised.
void releaseRegexLibrary();

// The one mutex that serialises every pattern compile and the creation of per-thread regions.
std::mutex& onigMutex();
