#include "widgets/ProxyStyle.h"

ProxyStyle::ProxyStyle(const QString& baseStyle)
    : QProxyStyle(baseStyle)
{
}
