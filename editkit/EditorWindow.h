#pragma once
#include "kit/KitWindow.h"

// The kit window of the kit "Editor".
class EditorWindow : public KitWindow
{
    Q_OBJECT
public:
    explicit EditorWindow(QWidget* parent = nullptr);
    ~EditorWindow() override;

    // The one editor kit configuration. The first call (and the first after the profile or the
    // data folder changed) reads the kit's reopen history, then its menu and toolbar trees.
    CKitConfig* kitConfig() override;

protected:
    void initialized() override;
};
