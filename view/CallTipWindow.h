#pragma once
// The window of a call tip: a tool-tip window over the editor widget that paints the engine's
// tip and reports clicks on it to the widget (up arrow 1, down arrow 2, elsewhere 0).

#include <QEvent>
#include <QWidget>

class EngineBase;

// Posted by the engine when the call tip was clicked.
class SciCallTipClickEvent : public QEvent
{
public:
    static constexpr int TypeId = 1001;
    explicit SciCallTipClickEvent(int place);
    ~SciCallTipClickEvent() override;

    int32_t place;
};

class CallTipWindow : public QWidget
{
    Q_OBJECT

public:
    CallTipWindow(EngineBase* engine, QWidget* parent);
    ~CallTipWindow() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    EngineBase* m_engine;
};
