#pragma once
// The read-only view "::Find Result" that shows what find in files found: chunks of result text
// are inserted as they arrive, coloured by the "::grep" scheme, and double-clicking a result line
// (or Enter on it, through the keymap) opens its file at its line.

#include "kit/KitView.h"
#include "services/SharedConfig.h"
#include "view/TextView.h"

#include <QPoint>

class EditorView;

// The shared configuration of the views of one result document.
class GrepViewConfig : public SharedConfig
{
};

class GrepView : public TextView, public KitView
{
    Q_OBJECT
public:
    explicit GrepView(QWidget* parent = nullptr);
    ~GrepView() override;

    // Makes every "::" view type of the kit factories a GrepView.
    static void registerViewType();

    // ---- Kit view ----
    void configChanged(const char* name, const QVariant& old, const QVariant& value) override;
    QString typeName() const override;
    // There is no file to read: the view stays empty until results arrive.
    bool load(const QString& url) override;
    bool bindUrl(const QString& url) override;
    // Another result view's document (a split); other views are ignored.
    void shareWith(KitView* other) override;
    QString title() const override;
    void updateTitle() override;
    QWidget* createPropertiesWidget() override;
    // Gives the view the "::grep" scheme and hooks up navigation.
    void reset() override;
    bool maybeSave() override;
    QByteArray saveState() const override;
    bool restoreState(const QByteArray& state, bool force) override;
    MessageBar* createMessageBar(const QVariantMap& message) override;
    void emitReady() override;
    // Asks the run that writes into the view to stop (stopRequested); the address bar's stop
    // button calls it.
    Q_INVOKABLE void stopLoading();

    // ---- Results ----
    // Inserts a chunk of result text at the insertion position, which then follows it.
    void appendResult(const QByteArray& bytes);
    qint64 insertionPosition() const { return m_insertionPosition; }
    void setInsertionPosition(qint64 position) { m_insertionPosition = position; }
    // Opens the file of the result line line at its line; false when line names no result.
    bool navigateToLine(int line);

    // ---- Script interface ----
    Q_INVOKABLE bool activate() { return KitView::activate(); }
    Q_INVOKABLE bool close(bool force) { return KitView::close(force); }
    Q_INVOKABLE bool close() { return KitView::close(false); }
    Q_INVOKABLE void closeMessageBar(const QString& id) { KitView::closeMessageBar(id); }
    Q_INVOKABLE bool isLoaded() const { return KitView::isLoaded(); }
    Q_INVOKABLE QString path() const { return KitView::url(); }
    Q_INVOKABLE void showMessageBar(const QVariantMap& message) { KitView::showMessageBar(message); }
    Q_INVOKABLE QString url() const { return KitView::url(); }
    Q_INVOKABLE int caretVirtualSpace();
    Q_INVOKABLE void copyAndPaste();
    Q_INVOKABLE int scrollbackLimit();
    Q_INVOKABLE int scrollbackLines();
    // Opens the result on the main caret's line, as a double-click on it does (Enter); false
    // when that line names no result.
    Q_INVOKABLE bool openResult();

    // ---- Text widget ----
    void onSaveStateChanged(bool dirty) override;

signals:
    void ready();
    // The person asked to stop the run whose results the view shows.
    void stopRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void onDoubleClicked(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers);

    qint64 m_insertionPosition = 0;
    QMetaObject::Connection m_navigation;
};
