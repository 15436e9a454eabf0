#pragma once
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <memory>

class FuzzyMatcher;
class QHBoxLayout;
class QLabel;

// Paints a row as a small composition of named labels (category, icon, title, subtitle, tip,
// arrow) that is never shown but rendered into the view for each row, so rows get rich text
// and style sheets by object name from one set of labels per view. Characters matching the
// filter text are highlighted.
class ItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ItemDelegate(QObject* parent = nullptr);
    ~ItemDelegate() override;

    // Rebuilds the row layout after singleLine, iconPosition or subtitlePosition changed.
    void relayout();
    // The views' singleLine property: relayouts, then re-polishes and repaints the view.
    void setSingleLine(bool on);
    // The pattern to highlight; a shared matcher gets it for its other user too.
    void setFilterPattern(const QString& text);
    FuzzyMatcher& matcher() { return *m_matcher; }
    // Highlights with matcher from now on, whose pattern its other user (a filter proxy) sets.
    void shareMatcher(std::shared_ptr<FuzzyMatcher> matcher);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* subtitleLabel() const { return m_subtitleLabel; }
    QLabel* iconLabel() const { return m_iconLabel; }
    QLabel* tipLabel() const { return m_tipLabel; }
    QLabel* arrowLabel() const { return m_arrowLabel; }
    QLabel* dummyArrowLabel() const { return m_dummyArrowLabel; }
    QLabel* categoryLabel() const { return m_categoryLabel; }
    QWidget* container() const { return m_container; }

    bool treeMode = false;
    bool singleLine = true;
    bool showArrow = false;
    bool showCategory = false;
    bool showIcon = false;
    bool showSubtitle = false;
    bool showTip = false;
    int iconPosition = 1;     // 1: right after the category; otherwise at the end of the row
    int subtitlePosition = 1; // 2: pushed to the right by a stretch; otherwise after the title

private:
    void createLabels();
    void setIconPixmap(const QStyleOptionViewItem& option, const QIcon& icon) const;
    void setLabelText(QLabel* label, QString text, bool highlight, bool selectedInTree) const;
    void prepareSizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QLabel* m_arrowLabel = nullptr;
    QLabel* m_categoryLabel = nullptr;
    QLabel* m_dummyArrowLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_subtitleLabel = nullptr;
    QLabel* m_tipLabel = nullptr;
    QWidget* m_container = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QPointer<QVBoxLayout> m_textColumn;
    std::shared_ptr<FuzzyMatcher> m_matcher;
};
