#pragma once
// Stand-ins for the windows a text widget lives in: a main window whose file dialog answers
// from a script, an "Editor" kit window that records pane requests, a text view that is also a
// kit view, and a text view that counts the messages it sends. A temporary profile holds the
// layered configuration.

#include "app/SuperApplication.h"
#include "editor/EngineMessages.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/TestProfile.h"
#include "view/EngineEditBase.h"
#include "view/TextEdit.h"

#include <QCoreApplication>
#include <QStringList>

#include <map>

class ScriptedMainWindow : public MainWindow
{
public:
    QStringList fileDialog(QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode, const QString& path,
                           const QString& nameFilter, const QString& nameFilters,
                           const QString& caption = QString()) override
    {
        ++dialogs;
        lastCaption = caption;
        lastAcceptMode = acceptMode;
        lastFileMode = fileMode;
        lastPath = path;
        lastFilter = nameFilter;
        lastFilters = nameFilters;
        return answer;
    }

    QStringList answer;
    int dialogs = 0;
    QFileDialog::AcceptMode lastAcceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode lastFileMode = QFileDialog::ExistingFile;
    QString lastPath;
    QString lastCaption;
    QString lastFilter;
    QString lastFilters;
};

class FakeKitWindow : public KitWindow
{
public:
    explicit FakeKitWindow(QWidget* parent = nullptr, const QString& kitName = QStringLiteral("Editor"))
        : KitWindow(parent)
    {
        setObjectName(kitName + QStringLiteral("Window"));
    }

    void setPaneVisible(const QString& name, bool visible) override { panes << QStringLiteral("%1 %2").arg(name).arg(visible); }

    // What showStatusMessage last attached to widget.
    static QString statusText(const QWidget* widget) { return widget->statusTip(); }
    static QString statusLevel(const QWidget* widget) { return widget->property("messageLevel").toString(); }
    static QVariant statusTimeout(const QWidget* widget) { return widget->property("messageTimeout"); }

    QStringList panes;

protected:
    void initialized() override {}
};

// A text view that is also a view of a kit group.
class KitTextEdit : public TextEdit, public KitView
{
public:
    explicit KitTextEdit(QWidget* parent = nullptr) : TextEdit(parent) {}

    MessageBar* createMessageBar(const QVariantMap& message) override { return TextView::createMessageBar(message); }
    bool isCurrentView() const override { return current; }

    bool current = false;
};

// Counts every message it sends, by id.
class CountingTextEdit : public TextEdit
{
public:
    explicit CountingTextEdit(QWidget* parent = nullptr) : TextEdit(parent) {}
    using TextEdit::send;

    QVariant send(int message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant()) override
    {
        ++counts[message];
        sent.append(message);
        lastWParam[message] = wParam;
        return TextEdit::send(message, wParam, lParam);
    }
    int total() const { return sent.size(); }
    void clear()
    {
        counts.clear();
        sent.clear();
        lastWParam.clear();
    }

    std::map<int, int> counts;
    std::map<int, QVariant> lastWParam;
    QList<int> sent;
};

// An editable TextEdit with text in it, unmodified and with an empty undo history.
inline void setEditText(TextView* view, const QByteArray& text)
{
    view->setReadOnlyMode(false);
    view->clearAll();
    view->send(Message::insertBytesHere, text, qlonglong(text.size()));
    view->send(Message::clearUndoHistory); // one undo group per edit from here on
}

inline QString textOf(TextView* view)
{
    return view->subString(0, view->length());
}

// Runs what the engine queued to the view. Container changes are collected until the engine
// paints: the view is shown and painted first.
inline void drainEvents(TextView* view)
{
    if (!view->isVisible()) {
        view->resize(400, 300);
        view->show();
    }
    view->editor()->viewport()->repaint();
    QCoreApplication::processEvents();
}
