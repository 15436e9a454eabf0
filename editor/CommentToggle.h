#pragma once
// Toggle Comment, the engine command behind Ctrl+/: it comments the selection's lines out, or
// takes their markers away when every line already carries them.
#include "editor/EngineMessages.h"

// What the command did: its answer, as an int.
enum class CommentToggle { NoMarkers = 0, Commented = 1, Uncommented = 2 };

// Beside Comment (20043) and Uncomment (20044); NoMarkers where no language of the selection
// has comment markers (nothing changes then).
constexpr Message ToggleCommentMessage = Message(20045);
