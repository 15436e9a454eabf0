/*
 * Shows a list of suggestions in a floating window of its own while the keyboard focus stays in
 * the edit that filters the list. A caller places it with popup(); choosing a row, Escape, or a
 * change of focus or geometry around it ends in hidePopup(). That only hides the widget and takes
 * the model out of the list, so the same object can be shown again. The event filter on the main
 * window is in place only while the popup is in use.
 */
#include "widgets/Completer.h"

#include "widgets/WindowHost.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"
#include "widgets/SideButton.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTimer>

Completer::Completer(QWidget* parent)
    // A tool-tip window floats over its transient parent's window and takes no focus.
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("Completer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_view = new ListView(this, false);
    m_view->altShortcuts = true;
    m_view->update();
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setWindowFlags(m_view->windowFlags() | Qt::FramelessWindowHint);

    auto* layout = new VBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    WindowHost* host = WindowHost::of(parent);
    m_mainWindow = host ? host->hostWidget() : nullptr;
    if (m_mainWindow)
        m_mainWindow->installEventFilter(this);

    // Hiding clears the list's model, which would invalidate index, so it waits until the
    // receivers of activated() and the view's own handling have returned.
    connect(m_view, &ListView::activated, this, [this](const QModelIndex& index) {
        emit activated(index);
        const QPointer<Completer> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->hidePopup();
        });
    });
}

void Completer::popup(const QRect& globalRect)
{
    // The layout's size constraint sets a minimum size that would stop setGeometry() from
    // shrinking the popup below it.
    if (geometry() != globalRect) {
        setMinimumSize(0, 0);
        setGeometry(globalRect);
    }
    // hidePopup() removed the filter; installing one that is still there does not make events
    // arrive twice.
    if (isHidden()) {
        if (m_mainWindow)
            m_mainWindow->installEventFilter(this);
        show();
    }
}

void Completer::hidePopup()
{
    if (!isVisible())
        return;
    if (auto* edit = qobject_cast<LineEdit*>(m_view->filterEdit())) {
        if (SideButton* button = edit->completerButton())
            button->setChecked(false);
    }
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    m_view->setSourceModel(nullptr, true);
    const QPointer<Completer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->reconnectHighlighted();
    });
    hide();
}

// The connection belongs to one selection model, so a replaced one needs its own; the unique type
// keeps a repeated call from emitting highlighted() twice.
void Completer::reconnectHighlighted()
{
    if (QItemSelectionModel* selection = m_view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, &Completer::highlighted, Qt::UniqueConnection);
}

bool Completer::eventFilter(QObject* watched, QEvent* event)
{
    if (!isVisible())
        return false;
    if (watched == m_view->filterEdit()) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                hidePopup();
                return true;
            }
            // Qt reports Shift+Tab as Backtab. Both Tab keys are consumed, or they would move the
            // focus out of the edit.
            if (key->key() == Qt::Key_Backtab) {
                m_view->moveCurrentUp();
                return true;
            }
            if (key->key() == Qt::Key_Tab) {
                emit tabPressed(m_view->currentIndex());
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
        case QEvent::Move:
            hidePopup();
            break;
        case QEvent::Resize: {
            auto* resize = static_cast<QResizeEvent*>(event);
            // A change in height alone, say 300x24 to 300x30, keeps the popup open; 300 to 320
            // wide closes it.
            if (resize->size().width() != resize->oldSize().width())
                hidePopup();
            break;
        }
        default:
            break;
        }
    } else if (watched == m_mainWindow && event->type() == QEvent::Move) {
        // The popup sits at global coordinates and would stay behind when the main window moves.
        hidePopup();
    }
    return false;
}
