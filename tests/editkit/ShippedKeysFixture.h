#pragma once
// A main window with the shipped actions, keymaps, menus and status bar, and one editor view
// over a small C file; keys go through the application's filter, as in the program.
#include "app/SuperApplication.h"
#include "editkit/CEditorConfig.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "editkit/OutlinePane.h"
#include "editkit/SearchPane.h"
#include "kit/MainWindow.h"
#include "lang/Language.h"
#include "support/AppWindowsFixture.h"
#include "view/EngineEditBase.h"
#include "widgets/StatusBar.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

class ShippedKeysFixture : public AppWindowsFixture
{
protected:
    ShippedKeysFixture()
    {
        // The kit's menus, toolbars and status bar sit beside "Global".
        const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/Editor");
        QDirIterator files(shipped, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            profile.write(QStringLiteral("Editor/") + QDir(shipped).relativeFilePath(source), TestProfile::read(source));
        }
        // The scheme catalogue is read once a process, from the data folder of the first test,
        // which goes away with that test; a scheme's grammars, pairs and folds are read at its
        // first use. Read them all now, while the folder the catalogue names is there.
        if (CEditorConfig* catalogue = CEditorConfig::instance()) {
            for (Lang::Language* language : catalogue->languages())
                loadSchemeParts(language);
        }
        // The views and panes the program registers at its start.
        EditorView::registerViewType();
        SearchPane::registerPaneType();
        registerOutlinePane();
        app()->installEventFilter(app());
    }

    ~ShippedKeysFixture() override { app()->removeEventFilter(app()); }

    // Opens the window with a view of path (written with text first), focused.
    EditorView* openView(const QString& name, const QByteArray& text)
    {
        path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return nullptr;
        file.close();
        window = app()->openWindow();
        kit = qobject_cast<EditorWindow*>(window->kit(QStringLiteral("Editor")));
        if (!kit)
            return nullptr;
        window->resize(900, 600);
        window->show();
        window->activateWindow();
        kit->openUrl(path, nullptr, true, QStringLiteral("Last"));
        if (!QTest::qWaitFor([this] { return view() && view()->isLoaded(); }, 5000))
            return nullptr;
        view()->setFocus();
        if (!QTest::qWaitFor([this] { return view()->editor()->hasFocus(); }, 2000))
            return nullptr;
        return view();
    }

    EditorView* view() const { return kit ? dynamic_cast<EditorView*>(kit->currentView(false)) : nullptr; }

    QString text() const { return view() ? view()->subString(0, view()->length()) : QString(); }

    QByteArray fileBytes() const { return TestProfile::read(path); }

    // The text of the status bar's item at index (0 the first item after the message), as shown.
    QString statusItemText(int index) const
    {
        const QList<QWidget*> items = kit->kitStatusBar()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QStringList texts;
        for (QWidget* item : items) {
            if (auto* label = qobject_cast<QLabel*>(item))
                texts << label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(item))
                texts << button->text();
        }
        // The first label is the message.
        return texts.value(index + 1);
    }

    QTemporaryDir dir;
    QString path;
    MainWindow* window = nullptr;
    EditorWindow* kit = nullptr;
};
