// Saving the text widget's document or selection, its error bars, and the search pane's
// requests run on it with the status they leave.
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

#include <algorithm>

namespace {

const QString FileErrorId = QStringLiteral("FileErrorMessage");

// The dynamic property that holds how many matches the last Replace All replaced; the search
// status leads with it until the next search runs. Invalid when the last search was no
// Replace All.
const char* const ReplacedCountProperty = "ReplacedCount";

// The engine's statuses: 2 out of memory, any other non-zero a failure.
QString failureText(int status)
{
    return status == 2 ? TextView::tr("Not enough memory") : TextView::tr("The file could not be written");
}

} // namespace

QString TextView::saveDialogTitle(bool selectionOnly, bool asFile)
{
    if (selectionOnly)
        return tr("Save Selection As");
    return asFile ? QString() : tr("Save a Copy");
}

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
            QStringLiteral("Text Files (*.txt);All Files (*)"), saveDialogTitle(selectionOnly, asFile));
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

void TextView::reportOutOfMemory()
{
    showErrorMessage(QStringLiteral("MemoryErrorMessage"), tr("Not enough memory"),
                     tr("The command could not get the memory it needed and was not carried out. "
                        "Closing other documents or programs may free enough."),
                     0);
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
    setProperty(ReplacedCountProperty, QVariant());
    const QVariant ref = QVariant::fromValue(SearchRequestRef{request});
    if (request->action != 2 && request->action != 4) {
        send(Message::replaceText, ref);
        return;
    }
    clearFailure();
    const int matches = send(Message::replaceAll, ref).toInt();
    if (request->action == 4 && !failure()) {
        // Replacing ends the highlight of the find text, and a highlight that comes back finds
        // what is left: the count of what was replaced is said apart.
        setProperty(ReplacedCountProperty, std::max(matches, 0));
        showSearchStatus(true);
    }
    if (failure() || matches <= 0)
        return;
    if (request->action == 2 && matches > 1) {
        setMultipleCaretEnabled(true);
        if (KitHost* kit = KitHost::of(this))
            kit->setPaneVisible(QStringLiteral("SearchPane"), false);
    }
    m_editor->setFocus(Qt::OtherFocusReason);
}

QString TextView::searchStatus(int& level)
{
    const QVariant replacedCount = property(ReplacedCountProperty);
    QString replaced;
    if (replacedCount.isValid())
        replaced = QStringLiteral("%1 %2").arg(replacedCount.toInt()).arg(tr("Replaced"));
    level = replacedCount.toInt() > 0 ? Orsk::InfoMessage : Orsk::WarningMessage;
    if (!send(Message::hasFindPattern).toBool())
        return replaced;
    const qint64 info = send(Message::scanResult).toLongLong();
    const qint32 index = qint32(quint32(quint64(info) & 0xFFFFFFFFu));
    const qint32 count = qint32(quint32(quint64(info) >> 32));
    if (count < 0)
        return replaced;
    QString text;
    if (index >= 0)
        text = QStringLiteral("%1 of ").arg(index);
    text += QStringLiteral("%1 %2").arg(count).arg(tr("Found"));
    // What is left to find after a Replace All is no warning.
    if (!replaced.isEmpty())
        return replaced + QStringLiteral(", ") + text;
    level = count >= 1 ? Orsk::InfoMessage : Orsk::WarningMessage;
    return text;
}

void TextView::showSearchStatus(bool evenEmpty)
{
    int level = 0;
    const QString text = searchStatus(level);
    if (text.isEmpty() && !evenEmpty)
        return;
    if (KitHost* kit = KitHost::of(this))
        kit->showStatusMessage(this, text, level, 0, 0);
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
