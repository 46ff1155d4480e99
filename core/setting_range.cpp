// The range check of the setters.
#include "core/setting_range.h"

#include <cstdio>

#include "core/host.h"

bool setting_in_range(const char *what, int x, int last) {
    if (x >= 0 && x <= last) return true;
    char text[120];
    std::snprintf(text, sizeof text, ":( %s %d is out of range (0 to %d)", what, x, last);
    gui_error(text);
    return false;
}
