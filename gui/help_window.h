// The Help window: what the keys do, each control of the panel and of the
// More window in a sentence, and where the program keeps its files, as
// one scrolling text; its "About" button opens the About window.
#pragma once

#include <string>

// Build the window at its first call, then show it (where it fits beside
// the panel) and bring it to the front. The panel's Help button and F1.
void show_help();

// The text the window shows (HTML for the toolkit's help view), with the
// working folder `folder` named where the files are.
std::string help_text(const std::string &folder);
