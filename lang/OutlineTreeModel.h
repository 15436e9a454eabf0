#pragma once
// The outline tree a view shows: one row per outline item, with its label, its region's icon
// and, under ItemIdRole, its 64-bit item value (serial << 32 | item word; the serial is the
// item's id). Built on a pool thread, then handed to the GUI thread and never changed again.
// It keeps no document: what data() needs is taken when the model is built.

#include "base/TreeModel.h"

#include <QHash>

#include <memory>

namespace Lang {

class Outline;

class OutlineTreeModel : public TreeModel
{
    Q_OBJECT
public:
    static constexpr int ItemIdRole = Qt::UserRole + 6;

    explicit OutlineTreeModel(QHash<int, const Outline*> definitions);
    ~OutlineTreeModel() override;

    QVariant data(const QModelIndex& index, int role) const override;

    // The model as a shared pointer whose last release deletes it on its own thread; moves it
    // to the application's thread first, so views on the GUI thread may use it.
    static std::shared_ptr<OutlineTreeModel> publish(std::unique_ptr<OutlineTreeModel> model);

private:
    QHash<int, const Outline*> definitions; // by language index; the languages outlive models
};

} // namespace Lang
