/*
 * Serves the outline tree's icons and tooltips on top of TreeModel, and hands a finished model to
 * the application's thread. data() splits the item value held under ItemIdRole to reach the region
 * and its icon; other roles go to the base class. publish() takes ownership and returns a shared
 * pointer whose deleter leaves the deletion to the event loop.
 */
#include "lang/OutlineTreeModel.h"

#include "base/IconLookup.h"
#include "lang/OutlineRules.h"

#include <QCoreApplication>
#include <QIcon>
#include <QThread>

namespace Lang {

OutlineTreeModel::OutlineTreeModel(QHash<int, const Outline*> languageDefinitions)
    : definitions(std::move(languageDefinitions))
{
}

OutlineTreeModel::~OutlineTreeModel() = default;

QVariant OutlineTreeModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && index.column() == 0) {
        if (role == Qt::ToolTipRole)
            return TreeModel::data(index, Qt::DisplayRole);
        if (role == Qt::DecorationRole) {
            const uint64_t value = TreeModel::data(index, ItemIdRole).toULongLong();
            const uint32_t word = uint32_t(value);
            const Outline* definition = definitions.value(int(word & 0x1F), nullptr);
            // The low 5 bits of the item word choose the language, the 9 from bit 19 the region.
            // An unknown region gets the general label icon; a known one without an icon name gets
            // none.
            const OutlineRegion* region = definition ? definition->regionAt((word >> 19) & 0x1FF) : nullptr;
            const QString name = region ? QString::fromUtf8(region->icon) : QStringLiteral("velm::label");
            if (name.isEmpty())
                return QIcon();
            return lookupIcon(name);
        }
    }
    return TreeModel::data(index, role);
}

std::shared_ptr<OutlineTreeModel> OutlineTreeModel::publish(std::unique_ptr<OutlineTreeModel> model)
{
    if (!model)
        return nullptr;
    // moveToThread() has to be called from the model's current thread.
    if (QCoreApplication* application = QCoreApplication::instance())
        if (model->thread() != application->thread())
            model->moveToThread(application->thread());
    return std::shared_ptr<OutlineTreeModel>(model.release(), [](OutlineTreeModel* dying) {
        // A view on the GUI thread may still be painting from it: delete it there, later.
        if (QCoreApplication::instance())
            dying->deleteLater();
        else
            delete dying;
    });
}

} // namespace Lang
