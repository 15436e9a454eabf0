#pragma once
#include "kit/KitWindow.h"

// The kit window of the kit "Editor".
class EditorWindow : public KitWindow
{
    Q_OBJECT
public:
    explicit EditorWindow(QWidget* parent = nullptr);
    ~EditorWindow() override;

protected:
    void initialized() override;
};
