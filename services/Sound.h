#pragma once
#include <QString>

// Plays sound without blocking: "beep" (any case) beeps, any other non-empty text is a sound
// file to play; empty text plays nothing. A file that cannot be played is dropped silently.
void playSound(const QString& sound);
