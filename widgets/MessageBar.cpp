#include "widgets/MessageBar.h"

#include "theme/ThemeChangeEvent.h"
#include "theme/ThemeIcons.h"
#include "widgets/WindowHost.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace {

const char* const kCloseIcon = "velm::close";

// Each script button beside the dialog-box button that shows it, in the order a click is
// looked up. CancelButton never goes into the box: the bar's close button is it.
const std::pair<Orsk::StandardButton, QDialogButtonBox::StandardButton> kButtonPairs[] = {
    {Orsk::NoneButton, QDialogButtonBox::NoButton},
    {Orsk::OkButton, QDialogButtonBox::Ok},
    {Orsk::YesButton, QDialogButtonBox::Yes},
    {Orsk::YesToAllButton, QDialogButtonBox::YesToAll},
    {Orsk::NoButton, QDialogButtonBox::No},
    {Orsk::NoToAllButton, QDialogButtonBox::NoToAll},
    {Orsk::AbortButton, QDialogButtonBox::Abort},
    {Orsk::ApplyButton, QDialogButtonBox::Apply},
    {Orsk::CancelButton, QDialogButtonBox::Cancel},
    {Orsk::CloseButton, QDialogButtonBox::Close},
    {Orsk::DiscardButton, QDialogButtonBox::Discard},
    {Orsk::HelpButton, QDialogButtonBox::Help},
    {Orsk::IgnoreButton, QDialogButtonBox::Ignore},
    {Orsk::ResetButton, QDialogButtonBox::Reset},
    {Orsk::RestoreButton, QDialogButtonBox::RestoreDefaults},
    {Orsk::RetryButton, QDialogButtonBox::Retry},
};

constexpr int kAnimationMs = 200;
constexpr int kShortestTimeoutMs = 5000;

} // namespace

MessageBar::MessageBar()
{
    qRegisterMetaType<Orsk::StandardButton>();
    setObjectName(QStringLiteral("MessageBar"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    const int margin = font().pointSize();
    layout->setContentsMargins(margin, margin, margin, margin);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("IconLabel"));
    const int side = int(dpiScaled(16));
    m_iconLabel->setFixedSize(side, side);
    m_iconLabel->setScaledContents(true);
    m_iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_textLabel = new QLabel(this);
    m_textLabel->setTextFormat(Qt::AutoText);
    m_buttonBox = new QDialogButtonBox(this);
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("CloseButton"));
    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setAutoRaise(true);
    // A button without a picture would be an empty square nobody sees as a way out.
    m_closeButton->setIcon(iconByName(QString::fromLatin1(kCloseIcon)));
    m_closeButton->setFocusPolicy(Qt::NoFocus);

    layout->addWidget(m_iconLabel);
    layout->addWidget(m_textLabel);
    layout->addStretch(1);
    layout->addWidget(m_buttonBox);
    layout->addWidget(m_closeButton);

    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        emit clicked(Orsk::CancelButton, QString());
        close();
    });
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &MessageBar::onBoxClicked, Qt::DirectConnection);
}

MessageBar::~MessageBar()
{
    // The focus was probably in the bar or moved out of the view with it.
    if (WindowHost* window = WindowHost::of(this))
        window->focusActiveView();
}

void MessageBar::showMessage(const QVariantMap& request)
{
    m_id = request.value(QStringLiteral("id")).toString();
    const QString text = request.value(QStringLiteral("text")).toString().trimmed();
    const int level = request.value(QStringLiteral("level")).toInt();
    const int buttons = request.value(QStringLiteral("buttons")).toInt();
    const QStringList userButtons = request.value(QStringLiteral("userButtons")).toStringList();
    const int timeout = request.value(QStringLiteral("timeout")).toInt();

    m_buttonBox->clear();
    if (text.isEmpty())
        return;
    setLevel(level);
    setButtons(buttons, userButtons);
    m_textLabel->setText(text);
    if (timeout > 0) {
        // One timer per request: an earlier timeout keeps running, the first to fire closes.
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::CoarseTimer);
        connect(timer, &QTimer::timeout, m_closeButton, &QToolButton::click);
        timer->start(qMax(timeout, kShortestTimeoutMs));
    }
}

bool MessageBar::event(QEvent* event)
{
    if (event->type() == ThemeChangeEvent::kType)
        m_closeButton->setIcon(iconByName(QString::fromLatin1(kCloseIcon)));
    return QWidget::event(event);
}

void MessageBar::setLevel(int level)
{
    QVariant state;
    switch (level) {
    case Orsk::InfoMessage:
        state = QStringLiteral("Information");
        break;
    case Orsk::QuestionMessage:
        state = QStringLiteral("Question");
        break;
    case Orsk::WarningMessage:
        state = QStringLiteral("Warning");
        break;
    case Orsk::ErrorMessage:
    case Orsk::CriticalMessage:
        state = QStringLiteral("Critical");
        break;
    default:
        break;
    }
    if (m_iconLabel->property("state") == state)
        return;
    m_iconLabel->setProperty("state", state);
    repolishWidget(m_iconLabel);
}

void MessageBar::setButtons(int buttons, const QStringList& userButtons)
{
    m_buttonBox->clear();
    m_closeButton->setVisible(buttons == 0 || (buttons & Orsk::CancelButton));
    const int rest = buttons & ~int(Orsk::CancelButton);
    if (rest != 0) {
        int boxButtons = 0;
        for (const auto& pair : kButtonPairs) {
            if (rest & pair.first)
                boxButtons |= pair.second;
        }
        m_buttonBox->setStandardButtons(QDialogButtonBox::StandardButtons(boxButtons));
    }
    for (const QString& userButton : userButtons) {
        const QString text = userButton.trimmed();
        if (!text.isEmpty())
            m_buttonBox->addButton(text, QDialogButtonBox::ActionRole);
    }
}

void MessageBar::setText(const QString& text)
{
    m_textLabel->setText(text);
}

void MessageBar::onBoxClicked(QAbstractButton* button)
{
    const QDialogButtonBox::StandardButton standard = m_buttonBox->standardButton(button);
    if (standard == QDialogButtonBox::NoButton) {
        emit clicked(Orsk::UserButton, button->text());
    } else {
        Orsk::StandardButton which = Orsk::NoneButton;
        for (const auto& pair : kButtonPairs) {
            if (pair.second & standard) {
                which = pair.first;
                break;
            }
        }
        emit clicked(which, QString());
    }
    close();
}

void MessageBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    setMaximumHeight(0);
    const QPointer<MessageBar> self(this);
    QTimer::singleShot(0, this, [self] {
        // A bar closed before it opened must not open now: a second animation of the height
        // would stop the closing one, which then never finishes.
        if (self && !self->m_closing)
            self->animateHeight(0, self->sizeHint().height(), false);
    });
}

void MessageBar::closeEvent(QCloseEvent* event)
{
    if (m_closeConfirmed) {
        event->accept();
        return;
    }
    event->ignore();
    m_closing = true;
    animateHeight(sizeHint().height(), 0, true);
}

void MessageBar::animateHeight(int from, int to, bool closing)
{
    // The animation deletes itself when it stops, and goes with the bar: an animation still
    // running when the bar goes would otherwise wait for a timer tick that may never come.
    auto* animation = new QPropertyAnimation(this, "maximumHeight", this);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    const QPointer<MessageBar> self(this);
    if (closing) {
        connect(animation, &QPropertyAnimation::finished, this, [self] {
            if (!self || self->m_closeConfirmed)
                return;
            self->m_closeConfirmed = true;
            self->close();
        });
    } else {
        // Once open, the bar follows its content: a message or buttons set after the opening
        // began would otherwise be cut to the height the bar had then.
        connect(animation, &QPropertyAnimation::finished, this, [self] {
            if (self && !self->m_closing)
                self->setMaximumHeight(QWIDGETSIZE_MAX);
        });
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
