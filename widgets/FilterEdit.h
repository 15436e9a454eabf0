#pragma once
#include "widgets/LineEdit.h"

// A line edit whose owner announces the filter text (after typing pauses) with filterChanged.
class FilterEdit : public LineEdit
{
    Q_OBJECT
public:
    explicit FilterEdit(QWidget* parent = nullptr);

signals:
    void filterChanged(const QString& text);
};
