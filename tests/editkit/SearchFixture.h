#pragma once
// An editor window with the search pane and the result view registered, shown, and the helpers
// the search tests share.

#include "EditorViewFixture.h"
#include "editkit/CEditorConfig.h"
#include "editkit/GrepView.h"
#include "editkit/SearchPane.h"
#include "kit/CKitConfig.h"
#include "view/EngineEditBase.h"
#include "widgets/LineEdit.h"
#include "widgets/StatusBar.h"
#include "widgets/SwitchButton.h"
#include "support/SourceTree.h"

#include <QSignalSpy>
#include <QSplitter>

class SearchFixture : public EditorViewFixture
{
protected:
    SearchFixture()
    {
        SearchPane::registerPaneType();
        GrepView::registerViewType();
        // The test profile's data folder has no schemes: the result view's comes from the tree.
        CEditorConfig* catalogue = CEditorConfig::instance();
        if (!catalogue->findLanguage(QStringLiteral("::grep")))
            catalogue->parseSchemeFile(sourceTreePath(QStringLiteral("resources/Editor/Schemes/Grep")), QStringLiteral("Grep"));
        if (kit) {
            kit->window()->resize(1000, 700);
            kit->window()->show();
        }
    }

    SearchPane* pane() const { return kit->searchPane(); }
    LineEdit* findEdit() const { return pane()->editor(SearchPane::FindField); }

    // The pane's request timer: running while a request waits for its delay.
    QTimer* requestTimer() const
    {
        const QList<QTimer*> timers = pane()->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        return timers.value(0);
    }

    void setOption(SearchPane::Option option, bool on) const
    {
        SwitchButton* toggle = pane()->optionButton(option);
        if (toggle->isChecked() != on)
            toggle->click();
    }

    // The history record's entries as texts, newest first.
    QStringList history(const char* name) const
    {
        QStringList texts;
        for (const QVariant& entry : kit->kitConfig()->historyRecord(name).data.toList())
            texts.append(QString::fromUtf8(entry.toByteArray()));
        return texts;
    }

    QString statusMessage() const { return kit->kitStatusBar()->message(); }

    // The text of view's main selection.
    static QByteArray selected(TextView* view)
    {
        return view->subData(view->selectionStartP(-1), view->selectionEndP(-1));
    }
};
