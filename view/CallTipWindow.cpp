/*
 * Shows the engine's call tip and reports presses on it. The window keeps no tip of its own:
 * painting and hit testing both go to the engine's tip state, and a press travels back as an event
 * posted to the engine, carrying the place that clickAt found.
 */
#include "view/CallTipWindow.h"

#include "theme/TextStyle.h"
#include "editor/EngineBase.h"
#include "view/StyleColours.h"

#include <QMouseEvent>
#include <QPainter>

#include <memory>

SciCallTipClickEvent::SciCallTipClickEvent(int place) : QEvent(QEvent::Type(TypeId)), place(place) {}

SciCallTipClickEvent::~SciCallTipClickEvent() = default;

CallTipWindow::CallTipWindow(EngineBase* engine, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint), m_engine(engine)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("CallTip"));
}

CallTipWindow::~CallTipWindow() = default;

void CallTipWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ViewStyle& style = m_engine->viewStyle();
    CallTip::Colours colours;
    if (const TextStyle* text = style.StyleByName("calltip.text")) {
        colours.background = text->background(0);
        colours.text = text->foreground(0);
    }
    // A theme without a usable highlight colour gives an invalid one here; the highlighted range
    // then takes the text colour and is told apart by the bold flag.
    const QColor highlight = StyleColours::foreground(style.theme(), "calltip.highlight");
    colours.highlight = highlight.isValid() ? highlight : colours.text;
    colours.boldHighlight = !highlight.isValid();
    m_engine->callTipState().paint(painter, size(), colours);
}

void CallTipWindow::mousePressEvent(QMouseEvent* event)
{
    const int place = m_engine->callTipState().clickAt(event->localPos());
    m_engine->PostEvent(std::make_shared<SciCallTipClickEvent>(place));
    event->accept();
}
