/*
 * Keeps the 64-bit value as the authority and treats the int slider as its display. Calls to
 * setValue() move the slider with its signals blocked, while user actions come back through the
 * two handlers connected in the constructor. Both directions share one pair of scaling functions.
 * Repaints are skipped when a new value would look the same.
 */
#include "widgets/ScrollBar.h"

#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <climits>

namespace {
// Typed qint64 so that std::min can compare it with the 64-bit limits.
constexpr qint64 SliderMax = INT_MAX;
}

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    m_maximum = QScrollBar::maximum();
    m_minimum = QScrollBar::minimum();
    m_value = QScrollBar::value();
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The class hides the slider's int valueChanged with its own signal, so the base one has to be
    // named here.
    connect(this, &QAbstractSlider::valueChanged, this, &ScrollBar::onSliderValueChanged);
    connect(this, &QAbstractSlider::actionTriggered, this, &ScrollBar::onActionTriggered);
}

ScrollBar::ValueLook ScrollBar::valueLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            option.sliderValue == option.minimum, option.sliderValue == option.maximum};
}

void ScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    // Records what is on screen for sliderChange() to compare with; until the first paint there is
    // no record and no change is skipped.
    m_paintedLook = valueLook();
}

void ScrollBar::sliderChange(SliderChange change)
{
    // A line's step in a long document moves the handle by less than a pixel: repainting the
    // bar for it would cost every caret move a scroll bar's paint.
    if (change == SliderValueChange && m_paintedLook && *m_paintedLook == valueLook())
        return;
    QScrollBar::sliderChange(change);
}

bool ScrollBar::isLarge() const { return m_maximum > SliderMax; }

int ScrollBar::sliderPositionFor(qint64 value) const
{
    if (!isLarge())
        return int(value);
    // With a maximum of four times SliderMax, value 10 gives 2.5, cut to position 2, which
    // converts back to 8. This loss is why m_value is stored and not read back from the slider.
    return int(double(SliderMax) / double(m_maximum) * double(value));
}

qint64 ScrollBar::valueForSliderPosition(int position) const
{
    if (!isLarge())
        return position;
    return qint64(double(m_maximum) / double(SliderMax) * double(position));
}

bool ScrollBar::setRange(qint64 minimum, qint64 maximum)
{
    if (minimum < 0 || maximum < minimum || (minimum == m_minimum && maximum == m_maximum))
        return false;
    // Stored before the slider's range changes, because a clamp there calls
    // onSliderValueChanged(), which scales by m_maximum.
    m_minimum = minimum;
    m_maximum = maximum;
    // The slider may clamp its value here; its handler updates the 64-bit value first.
    QScrollBar::setRange(int(std::min(minimum, SliderMax)), int(std::min(maximum, SliderMax)));
    emit rangeChanged(minimum, maximum);
    return true;
}

bool ScrollBar::setValue(qint64 value)
{
    value = std::max(std::min(value, m_maximum), m_minimum);
    if (value == m_value)
        return false;
    const qint64 old = m_value;
    m_value = value;
    {
        // Keeps the slider's int signals from going out; the 64-bit valueChanged follows once,
        // with the old value.
        const QSignalBlocker blocker(this);
        QScrollBar::setValue(sliderPositionFor(value));
    }
    emit valueChanged(value, old);
    return true;
}

bool ScrollBar::setPageStep(int page)
{
    return changeStep(page, &QScrollBar::pageStep, &QScrollBar::setPageStep, &ScrollBar::pageChanged);
}

bool ScrollBar::setSingleStep(int step)
{
    return changeStep(step, &QScrollBar::singleStep, &QScrollBar::setSingleStep, &ScrollBar::singleStepChanged);
}

// The member pointers let both steps share one check. The current step is read from the slider, so
// no second copy can drift from it.
bool ScrollBar::changeStep(int step, int (QAbstractSlider::*current)() const, void (QAbstractSlider::*set)(int),
                           void (ScrollBar::*changed)(int))
{
    if (step <= 0 || step == (this->*current)())
        return false;
    (this->*set)(step);
    emit(this->*changed)(step);
    return true;
}

void ScrollBar::onSliderValueChanged(int position)
{
    // On a scaled bar the slider commits the position the action handler gave it; re-deriving
    // the value from it would undo a step the position cannot show (7 -> 8 -> 7 at ratio 2.5).
    if (isLarge() && position == sliderPositionFor(m_value))
        return;
    const qint64 value = valueForSliderPosition(position);
    // On an unscaled bar an action has already stored this value and signalled it, so the slider's
    // commit adds no second signal.
    if (value == m_value)
        return;
    const qint64 old = m_value;
    m_value = value;
    emit valueChanged(value, old);
}

// Qt emits actionTriggered before the slider commits its new position, so a position set here is
// the one it takes. Steps are applied to the 64-bit value: at ratio 4 a single step of 1 adds 1,
// where one slider position would add 4.
void ScrollBar::onActionTriggered(int action)
{
    const qint64 old = m_value;
    switch (action) {
    case SliderSingleStepAdd:
        m_value = std::min(m_value + QScrollBar::singleStep(), m_maximum);
        break;
    case SliderSingleStepSub:
        m_value = std::max(m_value - QScrollBar::singleStep(), m_minimum);
        break;
    case SliderPageStepAdd:
        m_value = std::min(m_value + QScrollBar::pageStep(), m_maximum);
        break;
    case SliderPageStepSub:
        m_value = std::max(m_value - QScrollBar::pageStep(), m_minimum);
        break;
    case SliderToMinimum:
        m_value = m_minimum;
        break;
    case SliderToMaximum:
        m_value = m_maximum;
        break;
    case SliderMove:
        // A drag has only the slider position to go by, so on a scaled bar it lands on values that
        // positions can express.
        m_value = valueForSliderPosition(sliderPosition());
        break;
    default:
        break;
    }
    if (isLarge())
        setSliderPosition(sliderPositionFor(m_value));
    if (m_value != old)
        emit valueChanged(m_value, old);
}
