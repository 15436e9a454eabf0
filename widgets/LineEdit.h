#pragma once
#include <QLineEdit>

// The line edit of the widget library.
class LineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};
