#pragma once
// A scroll bar over a 64-bit range. QScrollBar counts in int; this bar keeps its own 64-bit
// minimum, maximum and value and, while the maximum exceeds the int range, drives the int slider
// underneath by scaling (the slider then shows the value's proportion of the range). Owners use
// only the 64-bit operations and signals below.

#include <QScrollBar>

#include <cstdint>
#include <optional>

class ScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // False without change when minimum < 0, maximum < minimum, or the range is the stored one.
    bool setRange(qint64 minimum, qint64 maximum);
    // Clamps to the range; false when the clamped value is the stored one.
    bool setValue(qint64 value);
    // False when the step is not positive or unchanged.
    bool setPageStep(int page);
    bool setSingleStep(int step);

    qint64 value() const { return m_value; }
    qint64 minimum() const { return m_minimum; }
    qint64 maximum() const { return m_maximum; }

    // Whether the slider is scaled: the maximum exceeds the int range.
    bool isLarge() const;
    // The slider position that shows a 64-bit value, and the value a slider position shows.
    int sliderPositionFor(qint64 value) const;
    qint64 valueForSliderPosition(int position) const;

signals:
    void pageChanged(int page);
    void rangeChanged(qlonglong minimum, qlonglong maximum);
    void singleStepChanged(int singleStep);
    void valueChanged(qlonglong value, qlonglong oldValue);

protected:
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    // What a value change can alter on screen: the handle, and the arrows greyed at either end.
    struct ValueLook
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const ValueLook& other) const
        {
            return handle == other.handle && atMinimum == other.atMinimum && atMaximum == other.atMaximum;
        }
    };
    ValueLook valueLook() const;

    bool changeStep(int step, int (QAbstractSlider::*current)() const, void (QAbstractSlider::*set)(int),
                    void (ScrollBar::*changed)(int));
    void onSliderValueChanged(int position);
    void onActionTriggered(int action);

    qint64 m_maximum = 0;
    qint64 m_minimum = 0;
    qint64 m_value = 0;
    std::optional<ValueLook> m_paintedLook;
};
