#pragma once
// When each range of a document's text last changed (placeholder until the layer lands).



class ChangeTimeLayer
{
public:
    ChangeTimeLayer() = default;
    ~ChangeTimeLayer() = default;
    ChangeTimeLayer(const ChangeTimeLayer&) = delete;
    ChangeTimeLayer& operator=(const ChangeTimeLayer&) = delete;

};
