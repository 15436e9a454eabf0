#include "widgets/AddressBar.h"

AddressBar::AddressBar(QWidget* parent)
    : LineEdit(parent)
{
    setObjectName(QStringLiteral("AddressBar"));
}
