#pragma once
#include <QByteArray>
#include <QLineEdit>
#include <QList>
#include <QPointer>

class Completer;
class QHBoxLayout;
class SideButton;

// The line edit of the widget library. It carries side widgets (buttons, separators,
// switches) inside its frame and keeps its text clear of them, marks itself with the dynamic
// property "PlaceHolderText" while its placeholder shows, and can offer an item list (a
// history) through a drop-down completer button, the Up and Down keys and a completer popup.
class LineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);

    // Adds a side widget on the left or the right (swapped in a right-to-left edit). The
    // completer button stays the rightmost widget. Null is ignored.
    void addSideWidget(QWidget* widget, bool rightSide);
    void addSeparator(bool rightSide);
    // Creates the drop-down button on the first call; every call sets the mode. In list mode
    // (popupMode false) the edit shows its own items; in popup mode the owner answers
    // completerRequested.
    void setCompleterButton(bool popupMode);
    SideButton* completerButton() const { return m_completerButton; }
    bool isPopupMode() const { return m_popupMode; }
    // Refreshes "PlaceHolderText"; owners call it after changing the placeholder text.
    void updatePlaceHolderState();
    // Total width of the visible side widgets of one side.
    int sideWidth(bool rightSide) const;
    // The area left for the text between the side widgets.
    QRect textRect() const;
    // Shows the items in the completer under the edit; hides it when there are none.
    void showItems();
    // Hides the completer when there is one.
    void hideItems();
    Completer* completer() const;

    QSize minimumSizeHint() const override;

    // The item list, UTF-8 texts in display order; written directly by the owner.
    QList<QByteArray> items;

signals:
    void layoutRequested();
    // The side widgets took more or less room, so the text area moved without a resize.
    void textMarginsChanged();
    void completerRequested(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Measures the side widgets again for the text's room. A side widget that changes its size
    // while the edit is hidden (a toolbar item it has no room for) announces it to nobody: its
    // owner calls this.
    void updateTextMargins();

private:

    QPointer<Completer> m_completer;
    SideButton* m_completerButton = nullptr;
    bool m_popupMode = false;
    QHBoxLayout* m_sideLayout = nullptr;
    int m_leftCount = 0;
};
