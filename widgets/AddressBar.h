#pragma once
#include "widgets/LineEdit.h"

// The address bar placed in toolbars: the location of the current view, editable.
class AddressBar : public LineEdit
{
    Q_OBJECT
public:
    explicit AddressBar(QWidget* parent = nullptr);
};
