#pragma once
// Types that travel inside the messages' QVariants. Objects are passed as typed values, never as
// raw addresses, so that a message cannot be handed a forged pointer.

#include <QMetaType>

#include <memory>
#include <string>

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

// Search requests (messages 20223, 20224), compiled patterns (20211, 20212) and byte strings
// (20222) travel as typed values as well.
class Grep;
struct PatternProgram;
using OnigRegexHandle = std::shared_ptr<const PatternProgram>;
struct SearchRequestRef {
    Grep* request = nullptr;
};
Q_DECLARE_METATYPE(SearchRequestRef)
Q_DECLARE_METATYPE(OnigRegexHandle)
Q_DECLARE_METATYPE(std::string)
