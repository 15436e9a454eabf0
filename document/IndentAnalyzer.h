#pragma once
// Placeholder interface until the language analyzers' interfaces land.

class IndentAnalyzer
{
public:
    virtual ~IndentAnalyzer() = default;
};
