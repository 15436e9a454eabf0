#pragma once
// Status-bar items that shorten their text to the room the bar gives them. A narrow window squeezes
// its status bar: rather than cut a text wherever the item's edge falls ("Ln 1, Co"), an item shows
// the words that fit followed by "…" and its tooltip holds the whole text. The bar's message gives
// up its room first; an item asks to keep at least its first word. The text property keeps
// the whole text, so scripts read back what they wrote.

#include <QLabel>
#include <QString>
#include <QToolButton>

class QFontMetrics;

// The part of text shown in width pixels: text itself when it fits, else the longest run of whole
// words that fits with "…" after it, else "…" alone, else nothing. A word is never cut.
QString fittedStatusText(const QString& text, const QFontMetrics& metrics, int width);

class StatusLabel : public QLabel
{
    Q_OBJECT
public:
    // A label that yields takes no room of its own beyond its minimum: the bar's message, which
    // takes what the items leave, so that the items shorten only once it is down to "…".
    explicit StatusLabel(QWidget* parent = nullptr, bool yields = false);

    // The text as it is drawn now; text() when it fits.
    QString shownText() const;
    // What the label's tooltip shows: its whole text while shortened (then its own tooltip).
    QString shownToolTip() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isRichText() const;
    int textRoom() const;
    bool m_yields;
};

class StatusButton : public QToolButton
{
    Q_OBJECT
public:
    explicit StatusButton(QWidget* parent = nullptr);

    QString shownText() const;
    QString shownToolTip() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The width the button takes besides its text (icon, margins).
    int chromeWidth() const;
};
