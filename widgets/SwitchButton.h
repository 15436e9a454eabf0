#pragma once
#include <QIcon>
#include <QPushButton>
#include <QString>

// A checkable flat button for an option: checked it shows its icon, unchecked the icon greyed.
// It reloads the icon by its "iconFile" property when the theme changes.
class SwitchButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SwitchButton(const QString& iconName, QWidget* parent = nullptr);

    // Gives the button icon's normal picture for the checked state and its disabled (greyed)
    // picture for the unchecked state.
    void updateIcon(const QIcon& icon);
    // The same for any push button made to act as a switch.
    static void updateIcon(QPushButton* button, const QIcon& icon);

protected:
    bool event(QEvent* event) override;
};
