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

// The document's text encoding (20155) and codec (20156), the undo-list model (20169), the outline
// model (30071) and a read-only snapshot for another thread (30087). The models and the snapshot
// belong to whoever holds the last reference; the encoding and codec outlive every document.
struct CallbackEncoding;
class QTextCodec;
class UndoModel;
class QAbstractItemModel;
class Snapshot;
struct EncodingRef {
    const CallbackEncoding* encoding = nullptr;
};
struct CodecRef {
    QTextCodec* codec = nullptr;
};
using UndoModelRef = std::shared_ptr<UndoModel>;
using OutlineModelRef = std::shared_ptr<QAbstractItemModel>;
using SnapshotRef = std::shared_ptr<Snapshot>;
Q_DECLARE_METATYPE(EncodingRef)
Q_DECLARE_METATYPE(CodecRef)
Q_DECLARE_METATYPE(UndoModelRef)
Q_DECLARE_METATYPE(OutlineModelRef)
Q_DECLARE_METATYPE(SnapshotRef)
