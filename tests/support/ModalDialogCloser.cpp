/*
 * Looks every 10 ms for an active modal widget, notes its title and text, shows it to the
 * inspector and closes it; a dialog that is no message box leaves the earlier text standing.
 */
#include "support/ModalDialogCloser.h"

#include <QApplication>
#include <QMessageBox>

ModalDialogCloser::ModalDialogCloser()
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        ++m_count;
        m_lastTitle = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            m_lastText = box->text();
        if (m_inspector)
            m_inspector(modal);
        modal->close();
    });
    m_timer.start();
}

ModalDialogCloser::~ModalDialogCloser() = default;
