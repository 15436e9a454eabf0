#pragma once
// Placeholder interface until the language analyzers' interfaces land.

class LexerAnalyzer
{
public:
    virtual ~LexerAnalyzer() = default;
};
