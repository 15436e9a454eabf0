#pragma once
#include <QList>
#include <QToolButton>

class BreadEdit;
class QStyleOptionToolButton;

// One crumb of a BreadEdit. It is never shown as a widget: it is the crumb's style object,
// label store and table of widths for every shortened label.
class BreadButton : public QToolButton
{
    Q_OBJECT
public:
    BreadButton(BreadEdit* parent, int type, int endPosition, const QString& text, const QIcon& icon);

    int type() const { return m_type; }
    const QString& label() const { return m_text; }
    int endPosition() const { return m_endPosition; }
    int displayLength() const { return m_displayLength; }
    // Widths of the label shortened to 2, 3, ... characters; empty below 2 characters.
    const QList<int>& widths() const { return m_widths; }
    // The width at the current display length.
    int currentWidth() const;
    bool isPartial() const { return m_displayLength != m_text.size(); }

    // The layout pass in which the crumb may be shortened; 3 never.
    qint8 shrinkGroup = 3;

    // Measures the label at every length; run at creation and on style changes.
    void computeWidths();
    // Shows the first n characters of the label.
    void setDisplayLength(int n);
    void styleOption(QStyleOptionToolButton* option) const;

private:
    int widthFor(int length) const;

    int m_type;
    QString m_text;
    int m_endPosition;
    int m_displayLength = 0;
    QList<int> m_widths;
    int m_fullWidth = 0;
};
