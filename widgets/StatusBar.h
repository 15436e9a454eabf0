#pragma once
#include <QStatusBar>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

class QLabel;
class QTimer;

// The status bar of a kit window: a message label first, then the status items (buttons and
// labels described by maps) that the kit's configuration and scripts add. The message has an
// optional timeout and a level that style sheets see as the bar's "messageLevel" property
// (absent while the bar reads "Ready"). QStatusBar's own message area is not used; changes
// are announced through QStatusBar::messageChanged.
class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    ~StatusBar() override;

    // The text the message label shows.
    QString message() const;

    // Sets the "messageLevel" property (an Orsk::MessageLevel key such as "WarningMessage") and
    // re-polishes the bar; while the bar reads "Ready" the level is cleared instead.
    void setMessageLevel(const QString& level);

    // Adds an item: "type" "button" (a tool button) or "label"; any other type adds nothing
    // and gives an invalid value. "read" is a script run once with the item widget when it
    // evaluates to a function; "iconFile" and "write" are kept as the widget's properties.
    // index < 0 or past the live items appends; otherwise the item goes before item index.
    // Returns the item widget.
    QVariant addItem(const QVariantMap& item, int index = -1);

    // The items that still exist.
    int itemCount() const { return m_itemCount; }

public slots:
    // Shows message ("Ready" when empty); a timeout above 0 clears it after that many ms.
    void showMessage(const QString& message, int timeout);
    void showMessage(const QString& message);
    void clearMessage();

protected:
    void childEvent(QChildEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The heights the bar's own height follows: the font's and each shown item's.
    QVector<int> itemHeights() const;

    QLabel* m_messageLabel = nullptr;
    QTimer* m_messageTimer = nullptr;
    int m_itemCount = 0;
    QVector<int> m_laidOutHeights;
};

// Whether a status label may hand a link to the desktop: web and mail links only.
bool isDesktopLink(const QUrl& url);
