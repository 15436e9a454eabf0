#pragma once
// The outline analyzer of a document's language: outline tokens as a token layer, the items
// built from them and the tree model the outline pane shows. The language engine derives it;
// the document adopts new models and answers item queries.

#include "document/DocumentAnalyzer.h"

#include <memory>

class QAbstractItemModel;

class OutlineAnalyzer : public DocumentAnalyzer
{
public:
    // Token word fields: bits 19-21 kind (5 = item token), bits 22-24 sub-kind (4 = the item's
    // name).
    static constexpr int KindShift = 19;
    static constexpr int SubKindShift = 22;
    static constexpr uint32_t FieldMask = 0x7;
    static constexpr uint32_t ItemKind = 5;
    static constexpr uint32_t NameSubKind = 4;

    explicit OutlineAnalyzer(int64_t length = 0) : tokens(length) {}

    // The text range of an item; false (and -1, -1) for an unknown id.
    virtual bool itemRange(int32_t /*id*/, int64_t& start, int64_t& end) const
    {
        start = end = -1;
        return false;
    }
    // The index, in the published items, of the item at position; -1 before the first. This and
    // itemId are called under `lock`.
    virtual int itemIndexAt(int64_t /*position*/) const { return -1; }
    // The identifier of the item at an index; 0 for items that are not listed.
    virtual int32_t itemId(int /*index*/) const { return 0; }
    // Called under `lock` when the document has adopted pendingModel.
    virtual void modelAdopted() {}

    // Guarded by `lock`.
    TokenLayer tokens;
    // The model handed to the GUI and the last finished one not yet adopted; guarded by `lock`.
    std::shared_ptr<QAbstractItemModel> currentModel;
    std::shared_ptr<QAbstractItemModel> pendingModel;
};
