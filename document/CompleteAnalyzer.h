#pragma once
// Placeholder interface until the language analyzers' interfaces land.

class CompleteAnalyzer
{
public:
    virtual ~CompleteAnalyzer() = default;
};
