// The document tests' small real analyzers and configurable language, built into the engine's
// tests too: comment styles come from their lexer and indentation from their indenter.
#include "../document/TestAnalyzers.cpp"
