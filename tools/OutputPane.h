#pragma once
#include "kit/ToolOutputSink.h"
#include "kit/KitPane.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QKeyEvent;
class TabGroup;
class TextView;

// Where tools whose "stdout" mode is "showOutput" print: one tab per tool label, each a
// read-only text page that gets the tool's standard output and error as they arrive, then a
// status line. The tool's "matchs" patterns (named groups "path", "line", "column") turn output
// lines into messages; a double-click or Return on one opens its file at its line.
//
// Closing the pane (its dock, or taking it out of its dock) stops the runs that print into it, so
// no tool goes on unseen.
//
// Every page carries the dynamic properties "time" (start of the latest run, ms since the
// epoch) and "line" (the output line of the current message; absent when there is none).
class OutputPane : public KitPane, public ToolOutputSink
{
    Q_OBJECT
    Q_INTERFACES(ToolOutputSink)
public:
    // A message found in the output: path empty, line and column -1 when not found.
    struct Message
    {
        QString path;
        int line = -1;
        int column = -1;
    };

    explicit OutputPane(QWidget* parent = nullptr);
    ~OutputPane() override;

    // ---- Script interface ----
    // Clears the page given (a TextView object), else the current page.
    Q_INVOKABLE void clearText(const QVariant& text);
    Q_INVOKABLE void clearText();
    // The title (tool label) of the current tab; empty when there is none.
    Q_INVOKABLE QString currentTool() const;
    // Opens the message at output line (the caret line for -1) of the current page.
    Q_INVOKABLE void locateMessage(int line);
    Q_INVOKABLE void locateMessage();
    // The output line of the next (forward) or previous message after the current one; -1 when
    // there is none. Moves nothing.
    Q_INVOKABLE int nextMessage(bool forward);
    Q_INVOKABLE void showTool(const QString& name);
    Q_INVOKABLE QStringList tools() const;
    // The page of the tab with that title; invalid when there is none.
    Q_INVOKABLE QVariant toolText(const QString& name) const;

    // ---- Tool output ----
    // Makes (or reuses and clears) the tab of the runner's tool and streams the run into it.
    void attachToolRunner(ToolRunner* runner) override;

    // The message at output line of page, found with patterns; an earlier line gives the path
    // of a message that only names a line.
    static Message parseMessage(TextView* page, const QStringList& patterns, int line);

    // ---- Pane ----
    int preferredDockArea() const override;
    void setupUi() override;
    QByteArray saveState() const override;
    bool restoreState(const QByteArray& state) override;

    TabGroup* tabGroup() const { return m_tabs; }
    TextView* currentPage() const;

    void paneClosed() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The keys a page acts on itself: Return and Enter locate the message at the caret, the
    // usual keys select all and copy (the page is read-only), Ctrl+Home and Ctrl+End go to the
    // first and the latest output.
    enum class PageKey { None, Locate, SelectAll, Copy, Start, End };
    static PageKey pageKey(const QKeyEvent* event);
    void ensureUi();
    int tabOf(const QString& title) const;
    TextView* pageAt(int index) const;
    TextView* createPage();
    void selectTab(int index);
    void clearPage(TextView* page);
    void locateMessageIn(TextView* page, int line);
    void appendStatus(TextView* page, const QString& status);
    static void appendOutput(TextView* page, const QString& text);
    void optionChanged(const QByteArray& name, const QVariant& value);
    void stopTools();

    TabGroup* m_tabs = nullptr;
    // The runs that print into the pane; a finished run's entry goes null or stays idle.
    QList<QPointer<ToolRunner>> m_runners;
};

// Makes the pane factory create OutputPane for the name "OutputPane" in every kit.
void registerOutputPane();
