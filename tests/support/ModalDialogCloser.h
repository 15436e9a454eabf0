#pragma once
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

// Closes the modal dialogs that appear while it lives (a message box shown by the code under
// test) and remembers their texts, so a test can check what the user was told.
class ModalDialogCloser
{
public:
    ModalDialogCloser();
    ~ModalDialogCloser();

    int count() const { return m_count; }
    QString lastText() const { return m_lastText; }
    // The title bar's text of the last dialog closed.
    QString lastTitle() const { return m_lastTitle; }
    // Called with each dialog before it is closed, to look at what shows while it is open.
    void setInspector(std::function<void(QWidget* dialog)> inspector) { m_inspector = std::move(inspector); }

private:
    QTimer m_timer;
    int m_count = 0;
    QString m_lastText;
    QString m_lastTitle;
    std::function<void(QWidget*)> m_inspector;
};
