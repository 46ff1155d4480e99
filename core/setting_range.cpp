// The range check of the setters.
#include "core/setting_range.h"

#include <cstdio>

#include "core/host.h"

// Both forms include their bounds: with last 9, 0 and 9 pass and 10 is reported through gui_error,
// the caller then getting false.
bool setting_in_range(const char *what, int x, int last) {
    return setting_in_range(what, x, 0, last);
}

bool setting_in_range(const char *what, int x, int first, int last) {
    if (x >= first && x <= last) return true;
    char text[120];
    std::snprintf(text, sizeof text, ":( %s %d is out of range (%d to %d)", what, x, first, last);
    gui_error(text);
    return false;
}
