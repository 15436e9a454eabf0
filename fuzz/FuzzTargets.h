#pragma once
// The project's own fuzz targets. Each plays one input through the program's entry points and
// answers what went wrong (empty when nothing did); a crash, a sanitizer report or a hang is a
// finding too. libFuzzer runs them in the sanitizer tree (FuzzEntry.cpp); the tests replay the
// seed corpus and every kept reproducer through the same functions in both trees.

#include <cstddef>
#include <cstdint>
#include <string>

using FuzzTarget = std::string (*)(const uint8_t* data, size_t size);

// Host bytes, resizes, typed keys and screen images applied to a terminal document.
std::string fuzzTerminal(const uint8_t* data, size_t size);
// The same over a Telnet session: negotiations, sub-negotiations, line-mode editing.
std::string fuzzTelnet(const uint8_t* data, size_t size);
// A pattern and a text in one of several encodings: the block search must answer as the
// callback matcher does, forwards and backwards.
std::string fuzzPattern(const uint8_t* data, size_t size);
// A file read as the editor reads it, detected or in a chosen codec: every caret step moves,
// forward and backward steps agree, word moves end, and an unchanged save gives the file back.
std::string fuzzFileReader(const uint8_t* data, size_t size);
// A configuration file: parsed from memory and read from disk alike.
std::string fuzzJson(const uint8_t* data, size_t size);
// A session file opened as the File menu opens one: the session it makes keeps its timers,
// screen and serial settings in range, whatever numbers the file holds.
std::string fuzzSessionFile(const uint8_t* data, size_t size);
// A scheme folder read as the catalogue reads one, with its grammar, fold, indent, outline and
// pair files; records of a part byte, a two-byte big-endian length and that many bytes. The
// last part is a text that a document of the language then analyses.
std::string fuzzSchemeFolder(const uint8_t* data, size_t size);

// The application object and the pattern library the targets need, made once per process.
void prepareFuzzing();
