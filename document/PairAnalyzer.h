#pragma once
// Placeholder interface until the language analyzers' interfaces land.

class PairAnalyzer
{
public:
    virtual ~PairAnalyzer() = default;
};
