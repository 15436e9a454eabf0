#pragma once
// Placeholder interface until the language analyzers' interfaces land.

class LanguageHost
{
public:
    virtual ~LanguageHost() = default;
};
