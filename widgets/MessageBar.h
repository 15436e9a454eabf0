#pragma once
#include "services/Orsk.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QDialogButtonBox;
class QAbstractButton;
class QLabel;
class QToolButton;

// The strip a view slides open at its top to tell the user something: a level icon, a text,
// the buttons a request asks for and a close button. It reports the button that closed it
// with clicked, slides shut and deletes itself.
//
// A request map holds "id" (kept so owners can find the bar again), "text" (trimmed; rich
// text is detected, so callers escape outside text), "level" (Orsk::MessageLevel), "buttons"
// (Orsk::StandardButtons), "userButtons" (texts of extra buttons) and "timeout" (ms; above 0
// the bar closes itself after at least 5 seconds).
Q_DECLARE_METATYPE(Orsk::StandardButton)

class MessageBar : public QWidget
{
    Q_OBJECT
public:
    MessageBar();
    ~MessageBar() override;

    // Applies a request. A blank text only empties the button box and stores the id.
    void showMessage(const QVariantMap& request);
    // Sets the icon label's "state" by the level; levels without an icon remove it.
    void setLevel(int level);
    // The close button stands for CancelButton and shows when buttons is 0 or holds it.
    void setButtons(int buttons, const QStringList& userButtons);
    // Sets the text as it is (no trimming).
    void setText(const QString& text);
    QString id() const { return m_id; }
    // True once the bar was asked to close: it is sliding shut and takes no new message.
    bool isClosing() const { return m_closing; }

signals:
    void clicked(Orsk::StandardButton button, const QString& text = QString());

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onBoxClicked(QAbstractButton* button);
    void animateHeight(int from, int to, bool closing);

    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    QToolButton* m_closeButton = nullptr;
    bool m_closeConfirmed = false;
    bool m_closing = false;
    bool m_shownOnce = false;
    QString m_id;
};
