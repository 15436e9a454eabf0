#pragma once
// Placeholder interface until the language analyzers' interfaces land.

class FoldAnalyzer
{
public:
    virtual ~FoldAnalyzer() = default;
};
