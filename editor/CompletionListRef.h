#pragma once
// A completion list as it travels inside a message's QVariant (messages 2100, 20163, 30092): the
// shared list itself, never its address. Whoever holds the last reference frees it.

#include <QMetaType>

#include <memory>

struct CompletionList;
using CompletionListRef = std::shared_ptr<CompletionList>;
Q_DECLARE_METATYPE(CompletionListRef)
