#include "kit/ScriptConversions.h"

#include "app/Orsk.h"
#include "editkit/EditorWindow.h"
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

} // namespace

void registerScriptTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<KitWindow*>("KitWindow*");
        qRegisterMetaType<MainWindow*>("MainWindow*");
        qRegisterMetaType<QAction*>("QAction*");
        qRegisterMetaType<KitGroup*>("KitGroup*");
        qRegisterMetaType<KitPane*>("KitPane*");
        qRegisterMetaType<EditorWindow*>("EditorWindow*");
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

EditorWindow* MainWindow::editorWindow()
{
    return qobject_cast<EditorWindow*>(kit(QStringLiteral("Editor")));
}

QVariant kitGroupToVariant(KitGroup* group)
{
    return QVariant::fromValue(group);
}

KitGroup* kitGroupFromVariant(const QVariant& value)
{
    return qobject_cast<KitGroup*>(objectOf(value));
}

EditorWindow* editorWindowFromVariant(const QVariant& value)
{
    return qobject_cast<EditorWindow*>(objectOf(value));
}

KitPane* kitPaneFromVariant(const QVariant& value)
{
    return qobject_cast<KitPane*>(objectOf(value));
}

QVariant kitViewToVariant(KitView* view)
{
    QWidget* widget = view ? view->viewWidget() : nullptr;
    if (!widget)
        return QVariant();
    // Classes at and above QWidget say nothing about the view: a view class scripts do not know
    // gives no value rather than a plain widget.
    for (const QMetaObject* meta = widget->metaObject(); meta && meta != &QWidget::staticMetaObject;
         meta = meta->superClass()) {
        const QByteArray pointerName = QByteArray(meta->className()) + '*';
        const int type = QMetaType::type(pointerName.constData());
        if (type != QMetaType::UnknownType && QMetaType::metaObjectForType(type) == meta)
            return QVariant(type, &widget);
    }
    return QVariant();
}

KitView* kitViewFromVariant(const QVariant& value)
{
    QObject* object = objectOf(value);
    return object && object->isWidgetType() ? kitViewOf(static_cast<QWidget*>(object)) : nullptr;
}
