#include "view/SciScrollbar.h"

#include "view/EngineEditBase.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

SciScrollbar::SciScrollbar(QWidget* parent)
    : ScrollBar(Qt::Vertical, parent), m_editor(qobject_cast<EngineEditBase*>(parent))
{
    if (m_editor)
        setMouseTracking(true);
    m_marksTimer = new QTimer(this);
    m_marksTimer->setSingleShot(true);
    connect(m_marksTimer, &QTimer::timeout, this, &SciScrollbar::dropMarks);
    ensurePolished();
}

SciScrollbar::~SciScrollbar() = default;

void SciScrollbar::restartMarksTimer() { m_marksTimer->start(MarksDelay); }

void SciScrollbar::dropMarks()
{
    m_marks = QPixmap();
    update();
}

QRectF SciScrollbar::grooveRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this));
}

void SciScrollbar::paintEvent(QPaintEvent* event)
{
    ScrollBar::paintEvent(event);
    if (!m_editor)
        return;
    const QRectF groove = grooveRect();
    if (m_marks.isNull() && groove.height() > 0) {
        const QVariant answer = m_editor->send(30011, groove.size());
        m_marks = answer.canConvert<QPixmap>() ? answer.value<QPixmap>() : QPixmap();
    }
    if (!m_marks.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, int(groove.top()), m_marks);
    }
}

void SciScrollbar::resizeEvent(QResizeEvent* event)
{
    ScrollBar::resizeEvent(event);
    restartMarksTimer();
}
