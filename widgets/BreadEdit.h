#pragma once
#include "widgets/BreadCrumb.h"
#include "widgets/LineEdit.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <memory>

class BreadButton;
class BreadMenu;
class QAbstractButton;
class QRegularExpression;
class QTimer;

// The line edit of a BreadCrumb: holds the path, draws it as crumbs outside edit mode and
// does all hit testing.
class BreadEdit : public LineEdit
{
    Q_OBJECT
public:
    explicit BreadEdit(QWidget* parent = nullptr);
    ~BreadEdit() override;

    // Shows text split into crumbs by separator and leaves edit mode.
    void setPath(const QString& text, const QRegularExpression& separator);
    void setEditMode(bool on);
    bool isEditMode() const { return m_editMode; }
    void setMagicButtonState(int state);
    int magicButtonState() const;
    // A side button of a kit type (or the property or magic button) on one side.
    QAbstractButton* showKitButton(int type, bool rightSide);
    QAbstractButton* propertyButton() const;
    QAbstractButton* magicButton() const;

    BreadButton* buttonAt(const QPoint& pos) const;
    QPoint buttonPosition(BreadButton* button) const;
    const QList<BreadButton*>& buttons() const { return m_buttons; }
    int hiddenCount() const { return m_hiddenCount; }
    BreadButton* pressedButton() const { return m_pressedButton; }
    BreadButton* hoveredButton() const { return m_hoveredButton; }

    // Crumb menus: only one exists in the process.
    BreadMenu* createMenu(BreadButton* button);
    void showMenu();
    static BreadMenu* currentMenu();
    static BreadButton* currentMenuButton();
    // Deletes the crumb menu (when one exists) and forgets its crumb at once, so that the next
    // click on that crumb opens its menu again.
    static void closeCurrentMenu();
    void updateHover();

    // Rebuilds the crumbs when the text changed and lays them out; normally run by a 0 ms timer.
    void relayout();

    // Called by a new crumb: the chevron goes first, the others after the ones made before.
    void addButton(BreadButton* button);

signals:
    void buttonClicked(QObject* button, BreadCrumb::ButtonType type, const QString& text);
    void buttonHovered(QObject* button, BreadCrumb::ButtonType type, const QString& text);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildCrumbs();
    void layoutCrumbs();
    void onKitButtonClicked(QAbstractButton* button);
    void onClickTimer();
    void applyMagicIcon();
    void setModeCursor();
    BreadButton* openButton() const;
    QString textUpTo(const BreadButton* button) const;

    bool m_editMode = false;
    std::unique_ptr<QRegularExpression> m_separator;
    bool m_rebuildPending = false;
    int m_hiddenCount = 0;
    QAbstractButton* m_propertyButton = nullptr;
    QAbstractButton* m_magicButton = nullptr;
    QList<BreadButton*> m_buttons;
    BreadButton* m_pressedButton = nullptr;
    BreadButton* m_hoveredButton = nullptr;
    QTimer* m_clickTimer = nullptr;
    QTimer* m_layoutTimer = nullptr;
    QTimer* m_magicTimer = nullptr;
    QTimer* m_styleTimer = nullptr;
    QTimer* m_menuReleaseTimer = nullptr;
};

// The drop-down menu of a crumb.
class BreadMenu : public QMenu
{
    Q_OBJECT
public:
    BreadMenu(BreadButton* button, QWidget* parent);
    BreadButton* button() const;

private:
    QPointer<BreadButton> m_button;
};
