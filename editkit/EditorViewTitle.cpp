// The editor view's tab title: the file name, or for an untitled document its first line, and
// "Untitled-N" while that is empty.

#include "editkit/EditorView.h"
#include "editor/EngineMessages.h"
#include "services/CGlobalConfig.h"
#include "services/Orsk.h"

#include <QFileInfo>
#include <QIcon>
#include <QTimer>

namespace {

// How much of the document an untitled title is taken from, and how long it may be.
constexpr qlonglong TitleSourceBytes = 160;
constexpr int TitleMaxCharacters = 32;
// The pause after typing before an untitled tab is renamed.
constexpr int TitleRefreshDelay = 200;

// The next "Untitled-N" number; one sequence for the whole process.
int takeUntitledNumber()
{
    static int next = 1;
    return next++;
}

// The first line of text as a tab title: trimmed, cut before the first CR LF, white space runs
// (lone line feeds included) made single blanks, at most 32 characters.
QString firstLineTitle(const QString& text)
{
    QString line = text.trimmed();
    const int crlf = line.indexOf(QLatin1String("\r\n"));
    if (crlf >= 0)
        line.truncate(crlf);
    return line.simplified().left(TitleMaxCharacters).trimmed();
}

} // namespace

QString EditorView::title() const
{
    const QString path = windowFilePath();
    return url().isEmpty() ? path : QFileInfo(path).fileName();
}

void EditorView::updateTitle()
{
    const QString address = url();
    // The engine reports content changes only while someone listens: an untitled view does.
    if (address.isEmpty())
        connect(this, &TextView::containerChanged, this, &EditorView::scheduleTitleRefresh, Qt::UniqueConnection);
    else
        disconnect(this, &TextView::containerChanged, this, &EditorView::scheduleTitleRefresh);
    if (!address.isEmpty()) {
        if (m_titleTimer) {
            // It may be the timer whose timeout runs this.
            m_titleTimer->stop();
            m_titleTimer->deleteLater();
            m_titleTimer = nullptr;
        }
        setWindowFilePath(address);
        setWindowIcon(CGlobalConfig::fileIcon(address));
        return;
    }
    // Never cut a character in two: the end moves back to the start of the character it splits.
    qlonglong end = qMin(TitleSourceBytes, length());
    if (end < length())
        end = send(Message::previousCharBoundary, send(Message::nextCharBoundary, end)).toLongLong();
    QString text = firstLineTitle(subString(0, end));
    if (text.isEmpty()) {
        QVariant fallback = property("Untitled");
        if (!fallback.isValid()) {
            fallback = QStringLiteral("%1-%2").arg(QStringLiteral("Untitled")).arg(takeUntitledNumber());
            setProperty("Untitled", fallback);
        }
        text = fallback.toString();
    }
    setWindowIcon(QIcon());
    setWindowFilePath(text);
}

void EditorView::scheduleTitleRefresh(int reasons)
{
    if (!(reasons & Orsk::ContentChanged) || !url().isEmpty())
        return;
    if (!m_titleTimer) {
        m_titleTimer = new QTimer(this);
        m_titleTimer->setSingleShot(true);
        m_titleTimer->setInterval(TitleRefreshDelay);
        connect(m_titleTimer, &QTimer::timeout, this, [this] {
            // The common "Url" handling retitles the view and refreshes its tab.
            configChanged("Url", QString(), QString());
        });
    }
    m_titleTimer->start();
}
