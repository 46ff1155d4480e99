// Reading the Lynx screen as text: the character cells of the picture are
// matched against the character set that the ROM draws with.
#pragma once

#include <string>
#include <vector>

// The text rows of the current picture (frame_pixels), trailing blanks
// trimmed. Cells that match no character read as '?'.
std::vector<std::string> screen_text();
