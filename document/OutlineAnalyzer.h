#pragma once
// Placeholder interface until the language analyzers' interfaces land.

class OutlineAnalyzer
{
public:
    virtual ~OutlineAnalyzer() = default;
};
