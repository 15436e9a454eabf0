#pragma once
// A terminal view shown in a real window that runs a real bash on a pseudo-terminal, without
// start-up files, in a folder of its own; with what the window tests read of it: its text and
// its text area as drawn.

#include "ShellPrompt.h"

#include "editor/EngineMessages.h"
#include "support/LoopbackSession.h"
#include "support/WaitUntil.h"
#include "terminal/ShellSession.h"
#include "terminal/TerminalView.h"
#include "theme/Theme.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

struct ShellViewWindow
{
    // Shows the view at size and starts the shell on a screen of 20 rows and columns columns,
    // with the prompt "$ " in folder; adjusts: whether the screen follows the view's size (the
    // session's two window options); a theme given is the view's from the start and must
    // outlive it.
    ShellViewWindow(const QSize& size, int columns, bool adjusts = true, Theme* theme = nullptr)
    {
        if (theme != nullptr)
            view.send(Message::setTheme, QVariant::fromValue(ThemeRef{theme}));
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_TRUE(folder.isValid());
        view.setSession(new ShellSession(sessionRecord({{"session.protocol", "Shell"},
                                                           {"session.target", "/bin/bash --norc --noprofile -i"},
                                                           {"session.term", "xterm-256color"},
                                                           {"session.charset", "UTF-8"},
                                                           {"window.rows", 20},
                                                           {"window.columns", columns},
                                                           {"window.autoAdjustRows", adjusts},
                                                           {"window.autoAdjustColumns", adjusts}})));
        view.activateWindow();
        view.setFocus();
        const QString command = QStringLiteral("PS1='$ '; cd '%1'").arg(folder.path());
        view.sendText(command + QLatin1Char('\r'));
        EXPECT_TRUE(waitForPromptAfter(view, command)) << text().toStdString();
    }
    ~ShellViewWindow() { view.disconnect(); }

    QString text() { return view.subString(0, view.length()); }
    bool shows(const QString& wanted)
    {
        return processEventsUntil([&] { return text().contains(wanted); });
    }

    // The text area as drawn now, also kept as name in the test program's screenshots folder.
    QImage grab(const QString& name)
    {
        view.editor()->engine()->Redraw();
        QTest::qWait(50);
        QWidget* viewport = view.editor()->viewport();
        const QImage image = view.editor()->grab().toImage().copy(
            QRect(viewport->mapTo(view.editor(), QPoint(0, 0)), viewport->size()));
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        image.save(shots + QLatin1Char('/') + name);
        return image;
    }

    QTemporaryDir folder;
    TerminalView view;
};
