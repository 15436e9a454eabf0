#include "kit/ScriptConversions.h"

#include "services/Orsk.h"
#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "view/TextEdit.h"
#include "view/TextView.h"

#include <QAction>
#include <QMetaType>

namespace {

// The object any pointer-to-QObject value holds; null for other values.
QObject* objectOf(const QVariant& value)
{
    if (!value.isValid() || !(QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject))
        return nullptr;
    return *static_cast<QObject* const*>(value.constData());
}

// The object as a pointer of its own class, or of the nearest base class below `floor` whose
// pointer type is registered; invalid when there is none.
QVariant typedValue(QObject* object, const QMetaObject* floor)
{
    if (!object)
        return QVariant();
    for (const QMetaObject* meta = object->metaObject(); meta && meta != floor; meta = meta->superClass()) {
        const QByteArray pointerName = QByteArray(meta->className()) + '*';
        const int type = QMetaType::type(pointerName.constData());
        if (type != QMetaType::UnknownType && QMetaType::metaObjectForType(type) == meta)
            return QVariant(type, &object);
    }
    return QVariant();
}

} // namespace

void registerScriptTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<KitWindow*>("KitWindow*");
        qRegisterMetaType<MainWindow*>("MainWindow*");
        qRegisterMetaType<QAction*>("QAction*");
        qRegisterMetaType<KitGroup*>("KitGroup*");
        qRegisterMetaType<KitPane*>("KitPane*");
        qRegisterMetaType<KitDock*>("KitDock*");
        qRegisterMetaType<TextView*>("TextView*");
        qRegisterMetaType<TextEdit*>("TextEdit*");
        qRegisterMetaType<Orsk::CaretShape>("Orsk::CaretShape");
        qRegisterMetaType<Orsk::Eol>("Orsk::Eol");
        qRegisterMetaType<Orsk::KeyMode>("Orsk::KeyMode");
        qRegisterMetaType<Orsk::TextPosition>("Orsk::TextPosition");
        return true;
    }();
    Q_UNUSED(registered)
}

QVariant MainWindow::editorValue()
{
    KitWindow* editor = kit(QStringLiteral("Editor"));
    return editor ? kitWindowToVariant(editor) : QVariant::fromValue<QObject*>(nullptr);
}

QVariant kitGroupToVariant(KitGroup* group)
{
    return QVariant::fromValue(group);
}

KitGroup* kitGroupFromVariant(const QVariant& value)
{
    return qobject_cast<KitGroup*>(objectOf(value));
}

QVariant kitWindowToVariant(KitWindow* kit)
{
    const QVariant typed = typedValue(kit, &QWidget::staticMetaObject);
    return typed.isValid() || !kit ? typed : QVariant::fromValue(kit);
}

KitWindow* kitWindowFromVariant(const QVariant& value)
{
    return qobject_cast<KitWindow*>(objectOf(value));
}

KitPane* kitPaneFromVariant(const QVariant& value)
{
    return qobject_cast<KitPane*>(objectOf(value));
}

QVariant kitViewToVariant(KitView* view)
{
    // Classes at and above QWidget say nothing about the view: a view class scripts do not know
    // gives no value rather than a plain widget.
    return typedValue(view ? view->viewWidget() : nullptr, &QWidget::staticMetaObject);
}

QVariant kitPaneToVariant(KitPane* pane)
{
    const QVariant typed = typedValue(pane, &QWidget::staticMetaObject);
    return typed.isValid() || !pane ? typed : QVariant::fromValue(pane);
}

KitView* kitViewFromVariant(const QVariant& value)
{
    QObject* object = objectOf(value);
    return object && object->isWidgetType() ? kitViewOf(static_cast<QWidget*>(object)) : nullptr;
}
