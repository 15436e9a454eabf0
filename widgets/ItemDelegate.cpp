/*
 * Paints rows by filling one set of off-screen labels from the index and rendering their container
 * into the view's painter. The constructor builds the labels and relayout() arranges them; paint()
 * then sets the texts, lays out the container and renders it, in that order. Labels and layouts
 * are shared by all rows, so painting and measuring change them even though both methods are
 * const, and neither can count on what the last call left behind. When the parent is not a widget
 * there are no labels, and a row shows just what the style draws.
 */
#include "widgets/ItemDelegate.h"

#include "regex/FuzzyMatcher.h"
#include "widgets/ItemRoles.h"
#include "widgets/ListView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTreeView>

namespace {

// Far outside any screen: the labels exist to be measured and rendered, never seen.
const QPoint farOff(-16777215, -16777215);

} // namespace

ItemDelegate::ItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_matcher(std::make_shared<FuzzyMatcher>(FuzzyMatcher::Lists))
{
    // Has to be known before relayout(), which drops the left margin in a tree.
    treeMode = qobject_cast<QTreeView*>(parent) != nullptr;
    if (parent)
        createLabels();
    singleLine = true;
    relayout();
}

ItemDelegate::~ItemDelegate()
{
    // The container (a child of the view) owns the row layout, and the text column while it
    // sits in the row; a text column left out of the row (single-line mode) is ours alone.
    if (m_textColumn && !m_textColumn->parent())
        delete m_textColumn;
}

// With a parent that is not a widget, labels, container and layouts stay null; relayout(), paint()
// and sizeHint() test for that before they use them.
void ItemDelegate::createLabels()
{
    QWidget* view = qobject_cast<QWidget*>(parent());
    if (!view)
        return;
    const QFont menuFont = QApplication::font("QMenu");
    auto makeLabel = [&](const char* name) {
        QLabel* label = new QLabel(view);
        label->setObjectName(QLatin1String(name));
        label->setFont(menuFont);
        label->move(farOff);
        return label;
    };
    m_titleLabel = makeLabel("TitleLabel");
    m_subtitleLabel = makeLabel("SubtitleLabel");
    m_iconLabel = makeLabel("IconLabel");
    m_tipLabel = makeLabel("TipLabel");
    m_arrowLabel = makeLabel("ArrowLabel");
    m_dummyArrowLabel = makeLabel("DummyArrowLabel");
    m_categoryLabel = makeLabel("CategoryLabel");
    m_arrowLabel->setText(QString(QChar(0x25B8)));

    m_container = new QWidget(view);
    m_container->setObjectName(QStringLiteral("ItemContainer"));
    m_container->move(farOff);
    m_rowLayout = new QHBoxLayout;
    m_textColumn = new QVBoxLayout;
    m_textColumn->setContentsMargins(0, 0, 0, 0);
    m_textColumn->setSpacing(0);
    // The container gets its layout before relayout() adds the labels, so that adding them moves
    // them from the view into the container, whose children are what paint() renders.
    m_container->setLayout(m_rowLayout);
}

void ItemDelegate::relayout()
{
    if (!m_rowLayout)
        return;
    // takeAt() hands over the layout item, and deleting it leaves the label itself alive. The text
    // column is its own layout item and is used again, so it is taken out but not deleted, and is
    // without a parent until it is added back.
    while (QLayoutItem* item = m_rowLayout->takeAt(0))
        if (item != m_textColumn)
            delete item;
    // The column is emptied in both modes, so that title and subtitle do not stay in it when they
    // go straight into the row.
    while (QLayoutItem* item = m_textColumn->takeAt(0))
        delete item;

    // A style may answer -1 for this spacing, which would give negative margins.
    const int m = std::max(0, m_container->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, m_container));
    const int left = treeMode ? 0 : m;
    if (singleLine) {
        // With a spacing of 6, a single-line row gets 6 at the sides and 2 above and below; the
        // two-line row gets 6 all round. In a tree the left margin is 0 in both.
        m_rowLayout->setContentsMargins(left, m / 3, m, m / 3);
        m_rowLayout->addWidget(m_categoryLabel);
        m_rowLayout->addWidget(m_titleLabel);
        if (subtitlePosition == 2) {
            m_rowLayout->addStretch(1);
            m_rowLayout->addWidget(m_subtitleLabel);
        } else {
            m_rowLayout->addWidget(m_subtitleLabel);
            m_rowLayout->addStretch(1);
        }
    } else {
        m_rowLayout->setContentsMargins(left, m, m, m);
        m_rowLayout->addWidget(m_categoryLabel);
        m_textColumn->addWidget(m_titleLabel);
        m_textColumn->addWidget(m_subtitleLabel);
        m_rowLayout->addLayout(m_textColumn);
        m_rowLayout->addStretch(1);
    }
    m_rowLayout->addWidget(m_tipLabel);
    m_rowLayout->addWidget(m_arrowLabel);
    m_rowLayout->addWidget(m_dummyArrowLabel);
    // The category is added first in both modes, so index 1 is the place right after it.
    if (iconPosition == 1)
        m_rowLayout->insertWidget(1, m_iconLabel);
    else
        m_rowLayout->addWidget(m_iconLabel);
}

void ItemDelegate::setSingleLine(bool on)
{
    singleLine = on;
    relayout();
    if (QWidget* view = qobject_cast<QWidget*>(parent())) {
        // Style sheet rules that test a property are not evaluated again when it changes;
        // polishing the view afresh makes them apply.
        view->style()->unpolish(view);
        view->style()->polish(view);
        view->repaint();
        view->update();
    }
}

void ItemDelegate::setFilterPattern(const QString& text)
{
    // An unchanged pattern is not set again, which also covers a shared matcher that its other
    // user has already updated.
    if (m_matcher->patternText() != text)
        m_matcher->setPattern(text.toStdString());
}

void ItemDelegate::shareMatcher(std::shared_ptr<FuzzyMatcher> matcher)
{
    // Null is ignored, so that there is always a matcher for matcher() and the painting code to
    // dereference.
    if (matcher)
        m_matcher = std::move(matcher);
}

void ItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    if (treeMode && m_titleLabel) {
        QPalette palette = opt.palette;
        const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
        // A label draws its text in the WindowText colour, so a selected row's colours are moved
        // there. All three groups are set, as the label may be painted in an active, inactive or
        // disabled window.
        if (selected) {
            for (QPalette::ColorGroup group : groups) {
                palette.setColor(group, QPalette::Window, palette.color(group, QPalette::Highlight));
                palette.setColor(group, QPalette::WindowText, palette.color(group, QPalette::HighlightedText));
            }
        }
        // The labels keep their own highlight colours for the fuzzy highlight, while selected
        // rows show their text in the highlighted-text colour.
        for (QLabel* label : {m_titleLabel, m_subtitleLabel}) {
            QPalette own = palette;
            for (QPalette::ColorGroup group : groups) {
                own.setColor(group, QPalette::Highlight, label->palette().color(group, QPalette::Highlight));
                own.setColor(group, QPalette::HighlightedText, label->palette().color(group, QPalette::HighlightedText));
            }
            label->setPalette(own);
        }
        opt.state &= ~QStyle::State_HasFocus;
        opt.showDecorationSelected = true;
    }

    // Text and icon are left to the labels; if they stayed in the option, the style would draw
    // them a second time beneath.
    const QString movedText = std::move(opt.text);
    opt.text = QString();
    const QIcon icon = opt.icon;
    opt.icon = QIcon();
    opt.decorationSize = QSize(-1, -1);
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    if (!index.isValid() || !m_container)
        return;
    const QString title = movedText.isEmpty() ? index.data(TitleRole).toString() : movedText;
    const QString subtitle = showSubtitle ? index.data(SubtitleRole).toString() : QString();
    QString tip = showTip ? index.data(TipRole).toString() : QString();
    const bool arrow = index.data(ArrowRole).toBool();
    // A shortcut tip replaces the model's own tip and appears even when showTip is off. Row 0
    // shows Alt+1, and rows from maxVisibleRows on keep their own tip.
    if (const ListView* list = qobject_cast<const ListView*>(parent()))
        if (list->altShortcuts && list->altShortcutTips && index.row() < list->maxVisibleRows)
            tip = QStringLiteral("Alt+%1").arg(index.row() + 1);

    m_categoryLabel->setVisible(showCategory);
    if (showCategory) {
        m_categoryLabel->setTextFormat(Qt::PlainText);
        m_categoryLabel->setText(index.data(CategoryRole).toString());
        m_categoryLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    setIconPixmap(opt, icon);
    const bool selectedInTree = treeMode && selected;
    setLabelText(m_titleLabel, title, true, selectedInTree);
    setLabelText(m_subtitleLabel, subtitle, true, selectedInTree);
    setLabelText(m_tipLabel, tip, false, selectedInTree);
    // Rows without an arrow show an empty label of the same width instead, so that tips line up
    // from row to row.
    if (showArrow) {
        m_arrowLabel->setVisible(arrow);
        m_dummyArrowLabel->setFixedWidth(m_arrowLabel->sizeHint().width());
        m_dummyArrowLabel->setVisible(!arrow);
    } else {
        m_arrowLabel->setVisible(false);
        m_dummyArrowLabel->setVisible(false);
    }

    painter->save();
    // The container is rendered at the origin, so the painter is moved to the row first.
    painter->translate(opt.rect.topLeft());
    // In a tree the container takes its natural size. In a list it fills the row, so that the
    // stretch can push labels to the right; activate() lays it out at once, as rendering would
    // otherwise use the geometry of the row before.
    if (treeMode) {
        m_container->adjustSize();
    } else {
        m_container->setFixedSize(opt.rect.size());
        m_rowLayout->activate();
    }
    // Drawing the children alone leaves out the container's own background, which would cover the
    // selection the style has drawn.
    m_container->render(painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    painter->restore();
}

void ItemDelegate::setIconPixmap(const QStyleOptionViewItem& opt, const QIcon& icon) const
{
    const int h = opt.rect.height();
    m_iconLabel->setVisible(h >= 1 && showIcon);
    if (h < 1 || !showIcon)
        return;
    // A row 40 high gets an icon 30 wide in a tree and 24 in a list.
    const int w = static_cast<int>(h * (treeMode ? 0.75 : 0.6));
    m_iconLabel->setFixedWidth(w);
    QPixmap pixmap;
    // A row without an icon gets a transparent pixmap, so its title starts where the others do.
    if (icon.isNull()) {
        pixmap = QPixmap(std::max(1, w), std::max(1, w));
        pixmap.fill(Qt::transparent);
    } else {
        // An icon may return a smaller pixmap than asked for, so it is scaled to the full width.
        pixmap = icon.pixmap(QSize(w, w), QIcon::Normal, QIcon::Off).scaledToWidth(std::max(1, w), Qt::SmoothTransformation);
    }
    m_iconLabel->setPixmap(pixmap);
    m_iconLabel->setAlignment(Qt::AlignCenter);
}

// Chooses between plain and rich text for one label. An empty text hides the label, so it takes no
// room in the layout.
void ItemDelegate::setLabelText(QLabel* label, QString text, bool highlight, bool selectedInTree) const
{
    label->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    bool rich = false;
    if (highlight && m_matcher->patternText().isEmpty()) {
        // An empty pattern matches everything and highlights nothing.
        text = text.toHtmlEscaped();
        rich = true;
    } else if (highlight) {
        // One match: a matching text comes back with at least one run in bold, any other
        // escaped, which leaves no tag in it.
        const QPalette& palette = label->palette();
        QString html = m_matcher->highlight(text, palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight));
        // Without a match the original text is kept, unescaped, and is shown as plain text.
        if (html.contains(QLatin1String("<b>"))) {
            text = std::move(html);
            rich = true;
        }
    }
    // Text that is still plain must be escaped before it goes into bold markup; text that is
    // already HTML must not, or its tags would show as characters.
    if (selectedInTree) {
        if (!rich)
            text = text.toHtmlEscaped();
        rich = true;
        text = QStringLiteral("<b>%1</b>").arg(text);
    }
    label->setTextFormat(rich ? Qt::RichText : Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    if (!m_container)
        return base;
    int width;
    // A tree asks for the width its labels need, while a list keeps the width the view offers.
    if (treeMode) {
        prepareSizeHint(option, index);
        width = m_container->width();
    } else {
        // paint() fixes the container to the size of a row; until these limits are lifted,
        // adjustSize() could not change it.
        m_container->setMinimumSize(0, 0);
        m_container->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_container->adjustSize();
        width = option.rect.width();
    }
    // The tallest part decides: a base of 18, a decoration of 16 and a container of 26 give 26.
    const int height = std::max({base.height(), option.decorationSize.height(), m_container->height()});
    return QSize(width, height);
}

// Fills the labels for measuring a tree row. Title and subtitle are set in bold, as on a selected
// row, so that selecting it needs no more width; arrow, category and tip are left out of the
// measure.
void ItemDelegate::prepareSizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString title = index.data(TitleRole).toString();
    const QString subtitle = showSubtitle ? index.data(SubtitleRole).toString() : QString();
    m_arrowLabel->hide();
    m_dummyArrowLabel->hide();
    m_categoryLabel->hide();
    m_tipLabel->hide();
    m_iconLabel->setVisible(showIcon);
    // The row may have no height yet when it is measured, and then the decoration width stands in:
    // 16 gives an icon 12 wide in a tree.
    const int base = option.rect.height() ? option.rect.height() : option.decorationSize.width();
    m_iconLabel->setFixedWidth(static_cast<int>(base * (treeMode ? 0.75 : 0.6)));
    for (auto [label, text] : {std::make_pair(m_titleLabel, title), std::make_pair(m_subtitleLabel, subtitle)}) {
        label->setVisible(!text.isEmpty());
        if (text.isEmpty())
            continue;
        label->setTextFormat(Qt::RichText);
        label->setText(QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_container->setMinimumSize(0, 0);
    m_container->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_container->adjustSize();
}
