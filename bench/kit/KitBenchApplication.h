#pragma once

// The program's application object on the offscreen platform (unless another is asked for),
// made once for every benchmark of the kit folder.
void ensureKitBenchApplication();
