#pragma once
#include <QString>
#include <QTimer>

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

private:
    QTimer m_timer;
    int m_count = 0;
    QString m_lastText;
    QString m_lastTitle;
};
