#pragma once
#include <QProxyStyle>

// The application style: a proxy over a base style given by name ("fusion") that lifts
// unselected tabs, narrows scroll bars and tab spacing, scales the text cursor with the
// display, lets menus scroll and drops the scroll bars' context menu.
class ProxyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit ProxyStyle(const QString& baseStyle);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
