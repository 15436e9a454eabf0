#pragma once
#include <QString>
#include <cstdint>

// What a path names, found with stat alone: opening a named pipe waits for a writer, and reading
// a device may never end, so a path is looked at before anything opens it.
enum class FileKind { Missing, Regular, Folder, NamedPipe, Socket, Device, Other };

// The kind of the file path leads to (symbolic links followed); Missing when stat fails.
FileKind fileKindOf(const QString& path);
// The kind for a st_mode value.
FileKind fileKindOfMode(uint32_t mode);
// Why a file of that kind is not opened as text, for the user; empty for a regular or missing
// file.
QString notAFileReason(FileKind kind);
