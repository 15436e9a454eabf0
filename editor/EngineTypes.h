#pragma once
// Types that travel inside the messages' QVariants. Objects are passed as typed values, never as
// raw addresses, so that a message cannot be handed a forged pointer.

#include <QMetaType>

#include <memory>

class Document;

// The document an editor shows, shared with every other holder (message 2357 answers it, 2358
// takes it; an empty one means a new document).
using DocumentRef = std::shared_ptr<Document>;
Q_DECLARE_METATYPE(DocumentRef)
