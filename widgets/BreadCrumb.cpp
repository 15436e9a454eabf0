/*
 * Wraps a BreadEdit in a widget and adds a completer to it. The edit's signals are passed on, with
 * Return turned into committed, while a derived class supplies the reactions to completions and
 * hands showCompleter() a filled model. The completer is created for the first model with rows and
 * reused afterwards, with the edit as its filter field. A crumb menu has to be built before
 * showMenu() can open it.
 */
#include "widgets/BreadCrumb.h"

#include "widgets/BreadEdit.h"
#include "widgets/Completer.h"
#include "widgets/ListModel.h"
#include "widgets/ListView.h"

#include <QHBoxLayout>
#include <QMetaEnum>
#include <QTimer>

BreadCrumb::BreadCrumb()
    : QWidget(nullptr)
{
    qRegisterMetaType<BreadCrumb::ButtonType>("BreadCrumb::ButtonType");
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    m_edit = new BreadEdit(this);
    setFocusProxy(m_edit);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    connect(m_edit, &BreadEdit::buttonClicked, this, &BreadCrumb::buttonClicked);
    connect(m_edit, &BreadEdit::buttonHovered, this, &BreadCrumb::buttonHovered);
    connect(m_edit, &LineEdit::completerRequested, this, &BreadCrumb::completerRequested);
    // The go button arrives here too: BreadEdit emits returnPressed when it is clicked in
    // GotoState.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { emit committed(m_edit->text()); });
    connect(m_edit, &QLineEdit::textEdited, this, &BreadCrumb::textEdited);
}

BreadCrumb::~BreadCrumb()
{
    // The completer's list watches the edit: it goes first, so that it never sees the edit
    // half destroyed.
    delete m_completer.data();
}

Completer* BreadCrumb::completer() const
{
    return m_completer;
}

namespace {

// The value of the enumerator whose key the property holds; -1 when missing or unknown.
template <typename Enum>
int enumFromKey(const QObject* object, const char* property)
{
    // A null object yields an invalid variant, so it gives -1 just like an absent property.
    const QVariant value = object ? object->property(property) : QVariant();
    if (!value.isValid())
        return -1;
    bool ok = false;
    const int result = QMetaEnum::fromType<Enum>().keyToValue(value.toString().toLatin1().constData(), &ok);
    return ok ? result : -1;
}

} // namespace

int BreadCrumb::buttonType(const QObject* button)
{
    return enumFromKey<ButtonType>(button, "type");
}

int BreadCrumb::magicState(const QObject* button)
{
    return enumFromKey<MagicButtonState>(button, "state");
}

void BreadCrumb::showKitButton(BreadCrumb::ButtonType type, bool separator)
{
    m_edit->showKitButton(type, false);
    if (separator)
        m_edit->addSeparator(false);
}

void BreadCrumb::showKitButton(BreadCrumb::ButtonType type)
{
    showKitButton(type, false);
}

void BreadCrumb::showMenu()
{
    m_edit->showMenu();
}

void BreadCrumb::showCompleter(const QRect& rect, ListModel* model)
{
    // A null model counts as one without rows; deleting it below does nothing.
    if (!model || model->rowCount() == 0) {
        if (m_completer)
            m_completer->hidePopup();
        delete model;
        return;
    }
    if (!m_completer) {
        m_completer = new Completer(this);
        ListView* list = m_completer->view();
        // The completer has to watch the bar's edit, so its event filter moves there from the edit
        // the list used before.
        if (QLineEdit* previous = list->filterEdit())
            previous->removeEventFilter(m_completer);
        m_edit->installEventFilter(m_completer);
        list->setFilterEdit(m_edit, true);
        connect(m_completer, &Completer::activated, this, &BreadCrumb::acceptCompletion);
        connect(m_completer, &Completer::highlighted, this,
                [this](const QModelIndex& current, const QModelIndex&) { previewCompletion(current); });
        connect(m_completer, &Completer::tabPressed, this, &BreadCrumb::cycleCompletion);
    }
    m_completer->view()->setSourceModel(model);
    // The reconnect waits for the event loop; the guarded pointer covers a completer deleted
    // before then.
    const QPointer<Completer> completer(m_completer);
    QTimer::singleShot(0, this, [completer] {
        if (completer)
            completer->reconnectHighlighted();
    });
    m_completer->popup(rect);
}
