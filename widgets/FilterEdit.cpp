#include "widgets/FilterEdit.h"

FilterEdit::FilterEdit(QWidget* parent)
    : LineEdit(parent)
{
    setObjectName(QStringLiteral("FilterEdit"));
}
