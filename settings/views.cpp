// The settings behind the debugging views' windows, and the memory
// scanner's bank and start address.
#include "settings/views.h"

#include <cstdio>
#include <sstream>

#include "core/host.h"
#include "core/setting_range.h"

int show_status = 0;
int show_memmap = 0;
int show_sysvars = 0;
int memmap_bankno = 0;

static void set_view(host_change view, int *shown, int flag) {
    *shown = flag == 1 ? 1 : 0;
    // The flag is stored first, so a host that reads it during these calls finds the new value.
    // There is no test for an unchanged flag: setting the same one again tells the host again.
    host_changed(view);
    host_setting_changed();
}

void set_show_status(int flag) { set_view(CHANGED_STATUS_VIEW, &show_status, flag); }
void set_show_memmap(int flag) { set_view(CHANGED_MEMMAP_VIEW, &show_memmap, flag); }
void set_show_sysvars(int flag) { set_view(CHANGED_SYSVARS_VIEW, &show_sysvars, flag); }

void set_memmap_bankno(int n) {
    if (!setting_in_range("Memory bank", n, 4)) return;
    memmap_bankno = n;
    host_changed(CHANGED_MEMMAP_BANK);
    host_setting_changed();
}

unsigned memscan_start = 0;
unsigned memscan_bno = 0;

void set_memscan_start(int start) {
    if (!setting_in_range("Memory scanner start", start, 0xFFFF)) return;
    memscan_start = unsigned(start);
    host_setting_changed();
}

void set_memscan_bno(int n) {
    if (!setting_in_range("Memory scanner bank", n, 4)) return;
    memscan_bno = unsigned(n);
    host_changed(CHANGED_MEMSCAN_BANK);
    host_setting_changed();
}

view_place view_places[VIEW_WINDOW_COUNT] = {};

// The places' limit either way, as for the Lynx window's.
static constexpr int PLACE_LIMIT = 16384;

void set_view_place(int w, int x, int y) {
    if (!setting_in_range("View window", w, VIEW_WINDOW_COUNT - 1) ||
        !setting_in_range("View window's left", x, -PLACE_LIMIT, PLACE_LIMIT) ||
        !setting_in_range("View window's top", y, -PLACE_LIMIT, PLACE_LIMIT))
        return;
    view_places[w] = {true, x, y};
    host_setting_changed();
}

const std::string &view_places_text() {
    // One buffer serves every call: the reference returned shows the new text after the next call,
    // so copy the string to keep it.
    static std::string text;
    text.clear();
    bool any = false;
    for (int w = 0; w < VIEW_WINDOW_COUNT; ++w) {
        if (w) text += ' ';
        const view_place &p = view_places[w];
        // With only the second window kept, at 10,20, the text becomes "- 10,20 - - -".
        text += p.kept ? std::to_string(p.x) + "," + std::to_string(p.y) : "-";
        any = any || p.kept;
    }
    if (!any) text.clear();
    return text;
}

void set_view_places_text(const std::string &text) {
    // Parsed into a local array first, so that a text refused halfway leaves view_places as it
    // was.
    view_place read[VIEW_WINDOW_COUNT] = {};
    std::istringstream in(text);
    std::string item;
    int n = 0;
    bool good = true;
    while (good && in >> item) {
        // A sixth item is refused here, before it could be written past the end of read.
        if (n == VIEW_WINDOW_COUNT) {
            good = false;
            break;
        }
        if (item != "-") {
            int x = 0, y = 0, used = 0;
            // %n stores the characters used and is not counted in sscanf's result, so 2 means both
            // numbers were read. Comparing used with the item's length refuses trailing
            // characters: "10,20x" uses 5 of 6.
            good = std::sscanf(item.c_str(), "%d,%d%n", &x, &y, &used) == 2 &&
                   size_t(used) == item.size() && x >= -PLACE_LIMIT && x <= PLACE_LIMIT &&
                   y >= -PLACE_LIMIT && y <= PLACE_LIMIT;
            read[n] = {true, x, y};
        }
        ++n;
    }
    // No items at all is valid and means that no place is kept: the loop below then clears all
    // five. Any other count short of five, such as three items, is refused.
    if (!good || (n != 0 && n != VIEW_WINDOW_COUNT)) {
        const std::string msg = ":( The views' window places \"" + text +
                                "\" are not five X,Y or - (X and Y -16384 to 16384)";
        gui_error(msg.c_str());
        return;
    }
    for (int w = 0; w < VIEW_WINDOW_COUNT; ++w) view_places[w] = read[w];
    host_setting_changed();
}
