#pragma once
#include <QProxyStyle>

// The application style: a proxy over a base style given by name ("fusion").
class ProxyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit ProxyStyle(const QString& baseStyle);
};
