#pragma once
// A scheme with a small grammar and its ".outline" and ".pair" files written into a temporary
// application folder, and documents opened in it with every analysis finished.
#include "FoldFixture.h"
#include "SchemeFolders.h"

#include "document/Document.h"
#include "document/UndoGroupGuard.h"
#include "lang/OutlineAnalyzer.h"
#include "lang/OutlineRules.h"
#include "lang/OutlineTreeModel.h"
#include "lang/PairAnalyzer.h"
#include "lang/PairRules.h"

#include <QAbstractItemModel>
#include <QThreadPool>

#include <memory>
#include <string>

namespace CompanionFixture {

// The fold fixture's grammar: block and line comments, strings and code.
using FoldFixture::Grammar;

struct Scheme : FoldFixture::SchemeWithFiles
{
    Scheme(const QByteArray& outline, const QByteArray& pair, const QByteArray& schemeKeys = QByteArray())
        : SchemeWithFiles({{"Test.outline", outline}, {"Test.pair", pair}}, Grammar, schemeKeys)
    {
    }
};

using FoldFixture::edit;
using FoldFixture::openIn;

// The model's rows as text: "label" per item, children in braces after their parent.
inline std::string treeText(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    std::string text;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (!text.empty())
            text += ", ";
        text += model.data(index, Qt::DisplayRole).toString().toStdString();
        if (model.rowCount(index) > 0)
            text += " {" + treeText(model, index) + "}";
    }
    return text;
}

inline std::string outlineOf(Document& document)
{
    const std::shared_ptr<QAbstractItemModel> model = document.OutlineModel();
    return model ? treeText(*model) : std::string("<none>");
}

// The text of each part of the pair at position, joined with " ", and the status.
inline std::pair<int, std::string> pairAt(Document& document, int64_t position)
{
    PairQueryResult result;
    document.FindPair(position, result);
    std::string text;
    for (const PairPart& part : result.parts) {
        if (!text.empty())
            text += " ";
        text += document.GetTextRange(part.start, part.end);
    }
    return {result.status, text};
}

} // namespace CompanionFixture
