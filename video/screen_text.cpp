// (being written)
#include "video/screen_text.h"
std::vector<std::string> screen_text() { return {}; }
