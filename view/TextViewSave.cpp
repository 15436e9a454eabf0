// Saving the text widget's document or selection, its error bars, and the search pane's
// requests run on it.
#include "editor/EngineMessages.h"
#include "view/TextView.h"

#include "services/CGlobalConfig.h"
#include "regex/Grep.h"
#include "view/EngineEditBase.h"
#include "widgets/KitHost.h"
#include "widgets/MessageBar.h"
#include "widgets/ViewHost.h"
#include "widgets/WindowHost.h"

#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString FileErrorId = QStringLiteral("FileErrorMessage");

// The engine's statuses: 2 out of memory, any other non-zero a failure.
QString failureText(int status)
{
    return status == 2 ? TextView::tr("Not enough memory") : TextView::tr("The file could not be written");
}

} // namespace

QString TextView::saveTo(const QString& target, bool selectionOnly, bool asFile)
{
    QString url = target.trimmed();
    send(Message::cancelAutoComplete);
    for (MessageBar* bar : findChildren<MessageBar*>()) {
        if (bar->id() == FileErrorId)
            bar->close();
    }
    if (url.isEmpty()) {
        WindowHost* window = WindowHost::of(this);
        if (!window)
            return QString();
        const QStringList chosen = window->fileDialog(
            QFileDialog::AcceptSave, QFileDialog::AnyFile,
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QStringLiteral("Text Files (*.txt)"),
            QStringLiteral("Text Files (*.txt);All Files (*)"));
        if (chosen.isEmpty() || chosen.first().trimmed().isEmpty())
            return QString();
        url = chosen.first().trimmed();
    }

    CGlobalConfig* config = CGlobalConfig::instance();
    if (config && config->option("text.unifyEolOnSave", false).toBool())
        unifyEol(eol());

    const qlonglong start = selectionOnly ? selectionStartP(-1) : 0;
    const qlonglong end = selectionOnly ? selectionEndP(-1) : length();
    send(Message::beginSaving);
    clearFailure();
    QString error = send(Message::saveTo, QVariantList{url, false, 0, start, end}).toString();
    if (const int status = failure())
        error = failureText(status);
    send(Message::endSaving);

    if (!error.isEmpty()) {
        showErrorMessage(FileErrorId, tr("Save file failed!"), QStringLiteral("%1:\n%2").arg(url, error), 0);
        return QString();
    }
    if (asFile)
        setSavePoint();
    return url;
}

void TextView::showErrorMessage(const QString& id, const QString& title, const QString& text, uint buttons)
{
    // The title is the program's own markup; the text comes from outside (paths, system
    // errors) and is shown as it reads.
    QString html = title.isEmpty() ? QString() : QStringLiteral("<b>%1</b><br>").arg(title);
    html += text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    const QVariantMap message{
        {QStringLiteral("id"), id},
        {QStringLiteral("text"), html},
        {QStringLiteral("level"), int(Orsk::ErrorMessage)},
        {QStringLiteral("buttons"), buttons},
    };
    if (ViewHost* view = ViewHost::of(this))
        view->showMessageInViews(message);
    else
        createMessageBar(message);
}

MessageBar* TextView::createMessageBar(const QVariantMap& message)
{
    auto* bar = new MessageBar();
    bar->setParent(this);
    bar->showMessage(message);
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->insertWidget(0, bar);
    return bar;
}

void TextView::runSearch(Grep* request)
{
    if (!request)
        return;
    request->state &= uint8_t(~Grep::Wrapped);
    request->count = 0;
    const QVariant ref = QVariant::fromValue(SearchRequestRef{request});
    if (request->action != 2 && request->action != 4) {
        send(Message::replaceText, ref);
        return;
    }
    clearFailure();
    const int matches = send(Message::replaceAll, ref).toInt();
    if (failure() || matches <= 0)
        return;
    if (request->action == 2 && matches > 1) {
        setMultipleCaretEnabled(true);
        if (KitHost* kit = KitHost::of(this))
            kit->setPaneVisible(QStringLiteral("SearchPane"), false);
    }
    m_editor->setFocus(Qt::OtherFocusReason);
}

void TextView::highlightSearch(bool keepScope, const OnigRegexHandle& pattern)
{
    if (pattern) {
        if (KitHost* kit = KitHost::of(this))
            kit->showStatusMessage(this, QStringLiteral("%1...").arg(tr("Searching")), Orsk::InfoMessage, 0, 2000);
    }
    send(Message::highlightSearch, QVariant::fromValue(pattern), keepScope);
}

void TextView::resetIncrementalSearch()
{
    send(Message::resetIncrementalSearch);
}
