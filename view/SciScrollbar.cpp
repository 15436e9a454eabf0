/*
 * Paints an editor's vertical bar in two layers, the plain bar and over it a cached marks picture,
 * and runs the text preview. A resize restarts the marks timer; its timeout empties the cache and
 * asks for a repaint, and that paint fetches a new picture from the editor. Pointer moves on the
 * free groove start a hover timer that opens the preview, and further moves then update it at
 * once. A press, leaving the groove or the bar, and the application's deactivation close it. With
 * a parent that is no editor widget, the bar works as a plain scroll bar.
 */
#include "view/SciScrollbar.h"

#include "editor/EngineMessages.h"
#include "view/EngineEditBase.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

SciPreview::SciPreview(EngineEditBase* editor)
    : QFrame(editor, Qt::ToolTip | Qt::FramelessWindowHint), m_editor(editor)
{
    setObjectName(QStringLiteral("TextPreview"));
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keeps the activation, and so the keyboard input, with the window the user is typing in when
    // the preview appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The picture is painted over with the window brush; a transparent default keeps the text
    // visible, and a theme may still tint it through its style sheet.
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, Qt::transparent);
    setPalette(palette);
}

SciPreview::~SciPreview() = default;

// Works out the frame's own thickness as widget size minus contents size, then adds the picture:
// with a border of 1 on each side, a picture of 300 x 80 gives 302 x 82. The caller positions the
// preview by the returned size.
QSize SciPreview::setFraction(double fraction)
{
    const QVariant answer = m_editor ? m_editor->send(Message::previewPixmap, fraction) : QVariant();
    // Without an editor, or with an answer of another type, the picture is null; the size then
    // shrinks to the bare frame and paintEvent draws nothing inside it.
    m_pixmap = answer.canConvert<QPixmap>() ? answer.value<QPixmap>() : QPixmap();
    if (!m_pixmap.isNull()) {
        QPainter painter(&m_pixmap);
        painter.fillRect(0, 0, m_pixmap.width(), m_pixmap.height(), palette().brush(QPalette::Window));
    }
    const QRect contents = contentsRect();
    const QSize frame(width() - contents.width(), height() - contents.height());
    const QSize wanted = m_pixmap.size().expandedTo(QSize(0, 0)) + frame;
    if (wanted != size())
        resize(wanted);
    update();
    return wanted;
}

void SciPreview::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(contentsRect().topLeft(), m_pixmap);
}

SciScrollbar::SciScrollbar(QWidget* parent)
    : ScrollBar(Qt::Vertical, parent), m_editor(qobject_cast<EngineEditBase*>(parent))
{
    // Without tracking, Qt reports moves only while a button is held, and hovering would never
    // start the preview.
    if (m_editor)
        setMouseTracking(true);
    m_marksTimer = new QTimer(this);
    m_marksTimer->setSingleShot(true);
    // A coarse timer may fire a little after the delay; the delays here are what a user sees.
    m_marksTimer->setTimerType(Qt::PreciseTimer);
    connect(m_marksTimer, &QTimer::timeout, this, &SciScrollbar::dropMarks);
    ensurePolished();
}

SciScrollbar::~SciScrollbar()
{
    // The preview is a child of the editor, not of the bar, so the bar has to delete it. If the
    // editor has deleted it first, the QPointer is null here.
    if (m_preview) {
        qApp->removeEventFilter(this);
        delete m_preview;
    }
    delete m_hoverTimer;
}

// Starting a running timer begins its delay anew, so a burst of calls less than 250 ms apart leads
// to one fetch after the last.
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

QRect SciScrollbar::handleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

// The height test also guards the callers, which divide by the groove height after a true result.
bool SciScrollbar::isInMarksArea(double x, double y) const
{
    const QRectF groove = grooveRect();
    return groove.height() > 0 && groove.contains(x, y) && !QRectF(handleRect()).contains(x, y);
}

// Clears both pointers at once while deletion waits for the event loop, so the next hover starts
// with a new timer and preview. Calling it with nothing open does nothing.
void SciScrollbar::closePreview()
{
    if (m_preview) {
        qApp->removeEventFilter(this);
        m_preview->hide();
        m_preview->deleteLater();
        m_preview = nullptr;
    }
    if (m_hoverTimer) {
        m_hoverTimer->stop();
        m_hoverTimer->deleteLater();
        m_hoverTimer = nullptr;
    }
}

// Called by the hover timer and by moves over the groove. A timeout carries no position and the
// pointer may have moved on during the delay, so the cursor is read and tested again.
void SciScrollbar::showPreview()
{
    if (!m_editor || isSliderDown())
        return;
    const QPoint cursor = QCursor::pos();
    const QPoint point = mapFromGlobal(cursor);
    if (!isInMarksArea(point.x(), point.y()))
        return;
    const QRectF groove = grooveRect();
    // With the groove's top at 16 and a height of 400, a pointer at y 116 gives 0.25.
    const double fraction = (point.y() - groove.top()) / groove.height();
    if (!m_preview) {
        m_preview = new SciPreview(m_editor);
        // The deactivation event goes to the application object, hence a filter there; it is
        // installed once per preview and removed with it.
        qApp->installEventFilter(this);
    }
    const QSize size = m_preview->setFraction(fraction);
    const QPoint editorTop = m_editor->mapToGlobal(QPoint(0, 0));
    // Centred on the pointer, then pushed back inside the editor: with the editor's top at 100, a
    // cursor at 110 and a height of 80, y goes from 70 to 100.
    int y = cursor.y() - size.height() / 2;
    if (y < editorTop.y())
        y = editorTop.y();
    else if (y + size.height() > editorTop.y() + m_editor->height())
        y = editorTop.y() + m_editor->height() - size.height();
    const int x = mapToGlobal(QPoint(0, 0)).x() - size.width();
    m_preview->move(x, y);
    m_preview->raise();
    m_preview->show();
}

bool SciScrollbar::eventFilter(QObject* watched, QEvent* event)
{
    // Deferred because closePreview removes this very filter and should not do so while the event
    // is being delivered.
    if (m_preview && event->type() == QEvent::ApplicationDeactivate)
        QTimer::singleShot(0, this, &SciScrollbar::closePreview);
    return ScrollBar::eventFilter(watched, event);
}

void SciScrollbar::mousePressEvent(QMouseEvent* event)
{
    if (m_editor && isInMarksArea(event->localPos().x(), event->localPos().y())) {
        const QRectF groove = grooveRect();
        m_editor->send(Message::jumpToFraction, (event->localPos().y() - groove.top()) / groove.height());
        event->accept();
    } else {
        ScrollBar::mousePressEvent(event);
    }
    // Also stops a hover timer still running, so that no preview opens just after the click.
    QTimer::singleShot(0, this, &SciScrollbar::closePreview);
}

void SciScrollbar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_editor) {
        if (isInMarksArea(event->localPos().x(), event->localPos().y())) {
            if (m_preview) {
                showPreview();
            } else {
                if (!m_hoverTimer) {
                    m_hoverTimer = new QTimer(this);
                    m_hoverTimer->setSingleShot(true);
                    m_hoverTimer->setTimerType(Qt::PreciseTimer);
                    m_hoverTimer->setInterval(PreviewDelay);
                    connect(m_hoverTimer, &QTimer::timeout, this, &SciScrollbar::showPreview);
                }
                // A running timer is left alone: the delay counts from the first move onto the
                // area, not from the last.
                if (!m_hoverTimer->isActive())
                    m_hoverTimer->start();
            }
        } else {
            closePreview();
        }
    }
    ScrollBar::mouseMoveEvent(event);
}

void SciScrollbar::leaveEvent(QEvent* event)
{
    closePreview();
    ScrollBar::leaveEvent(event);
}

void SciScrollbar::paintEvent(QPaintEvent* event)
{
    ScrollBar::paintEvent(event);
    if (!m_editor)
        return;
    const QRectF groove = grooveRect();
    // A null picture means "fetch now". If the answer is null too, the next paint asks again.
    if (m_marks.isNull() && groove.height() > 0) {
        const QVariant answer = m_editor->send(Message::marksPixmap, groove.size());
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
    // The old picture stays in use until the timer fires, so dragging the window's edge doesn't
    // fetch one for each step.
    restartMarksTimer();
}
