#pragma once
// Placeholder interface until the language analyzers' interfaces land.

class Language
{
public:
    virtual ~Language() = default;
};
