#pragma once

// Makes the program's application object once for the whole benchmark run, offscreen unless
// a platform is chosen.
void ensureBenchApplication();
