#pragma once
// Placeholder interface until the language analyzers' interfaces land.

class SnippetSession
{
public:
    virtual ~SnippetSession() = default;
};
