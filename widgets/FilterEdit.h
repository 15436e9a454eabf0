#pragma once
#include "widgets/LineEdit.h"

class QTimer;

// The "Filter" box of tool bars and panes: filterChanged comes once, 300 ms after the text
// last changed.
class FilterEdit : public LineEdit
{
    Q_OBJECT
public:
    explicit FilterEdit(QWidget* parent = nullptr);

signals:
    void filterChanged(const QString& text);

private:
    QTimer* m_filterTimer = nullptr;
};
