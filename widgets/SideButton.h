#pragma once
#include <QPushButton>
#include <QWidget>

// The small widgets a LineEdit carries inside its frame.

// A flat button that reloads its icon by its "iconFile" property when the theme changes.
class SideButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SideButton(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

// A tool-bar style separator between side widgets.
class SideSeparator : public QWidget
{
    Q_OBJECT
public:
    SideSeparator();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
