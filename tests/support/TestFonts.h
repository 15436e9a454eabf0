#pragma once
// The fonts every test draws and measures with, whatever the machine's fontconfig prefers.

// Loads DejaVu Sans Mono (fonts-dejavu-core and -extra, installed by scripts/install-deps) from its files and
// makes it the answer for the monospaced names the program and its themes ask for ("Consolas" of
// the built-in style and the shipped themes, and the generic "monospace"), so that a machine where
// "monospace" means another font measures the same cells as every other. Answers false, after a
// message, when a font file is missing.
bool pinTestFonts();

// The pinned family.
inline constexpr const char* PinnedMonospaceFamily = "DejaVu Sans Mono";
