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

class Theme;
class Language;
// The theme an editor takes its styles from (message 20085) and the language its document
// takes (message 20088); neither is owned by the message.
struct ThemeRef {
    Theme* theme = nullptr;
};
struct LanguageRef {
    const Language* language = nullptr;
};
Q_DECLARE_METATYPE(ThemeRef)
Q_DECLARE_METATYPE(LanguageRef)
