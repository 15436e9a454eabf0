#pragma once
// Helpers of the transform, line-command and comment tests: an engine over a text, a selection
// set in one call, and the undo history's newest step.

#include "document/Document.h"
#include "document/UndoModel.h"
#include "support/HeadlessEngine.h"

#include <memory>
#include <string>

inline void setText(HeadlessEngine& engine, const std::string& text)
{
    engine.document()->InsertString(0, text);
    engine.document()->DeleteUndoHistory();
    engine.SetEmptySelection(SelectionPosition(0));
}

inline std::string textOf(HeadlessEngine& engine)
{
    return engine.document()->GetTextRange(0, -1);
}

inline void select(HeadlessEngine& engine, int64_t anchor, int64_t caret)
{
    engine.SetSelection(SelectionPosition(anchor), SelectionPosition(caret));
}

// The name of the newest undo step and how many steps there are.
inline std::pair<QString, int> newestUndoStep(HeadlessEngine& engine)
{
    std::unique_ptr<UndoModel> model(engine.document()->UndoListModel(false));
    const int rows = model->rowCount();
    return {rows > 0 ? model->data(model->index(0, 0)).toString() : QString(), rows};
}

// Undoes one step and answers the text.
inline std::string undoOnce(HeadlessEngine& engine)
{
    engine.document()->UndoStep(false, &engine, true);
    return textOf(engine);
}
