// The debugger's breakpoint table.
#include "machine/breakpoints.h"

#include <algorithm>
#include <cstdio>
#include <vector>

bool breakpoints_armed = false;

namespace {
struct breakpoint {
    int id;
    uint16_t pc;
    bool enabled;
    long hits;
    long stop_count;
};

std::vector<breakpoint> table;
int next_id = 1;
int stopped_id = 0;
uint16_t stopped_pc = 0;
long stopped_hits = 0;

breakpoint *find(int id) {
    for (breakpoint &b : table)
        if (b.id == id) return &b;
    return nullptr;
}

void rearm() {
    breakpoints_armed =
        std::any_of(table.begin(), table.end(), [](const breakpoint &b) { return b.enabled; });
}
} // namespace

int add_pc_breakpoint(uint16_t pc) {
    table.push_back({next_id, pc, true, 0, 1});
    breakpoints_armed = true;
    return next_id++;
}

bool enable_breakpoint(int id, bool enabled) {
    breakpoint *b = find(id);
    if (!b) return false;
    b->enabled = enabled;
    rearm();
    return true;
}

bool remove_breakpoint(int id) {
    const auto it =
        std::find_if(table.begin(), table.end(), [id](const breakpoint &b) { return b.id == id; });
    if (it == table.end()) return false;
    table.erase(it);
    rearm();
    return true;
}

bool set_breakpoint_stop_count(int id, long count) {
    breakpoint *b = find(id);
    if (!b || count < 1) return false;
    b->stop_count = count;
    return true;
}

long breakpoint_hits(int id) {
    const breakpoint *b = find(id);
    return b ? b->hits : -1;
}

void clear_breakpoints() {
    table.clear();
    next_id = 1;
    stopped_id = 0;
    breakpoints_armed = false;
}

int check_pc_breakpoints(uint16_t pc) {
    int stop = 0;
    for (breakpoint &b : table) {
        if (!b.enabled || b.pc != pc) continue;
        ++b.hits;
        if (!stop && b.hits >= b.stop_count) {
            stop = b.id;
            stopped_hits = b.hits;
        }
    }
    if (stop) {
        stopped_id = stop;
        stopped_pc = pc;
    }
    return stop;
}

int breakpoint_stopped() { return stopped_id; }

std::string breakpoint_stop_text() {
    if (!stopped_id) return "";
    char text[80];
    std::snprintf(text, sizeof text, "Breakpoint %d: PC reached &%04X (hit %ld)", stopped_id,
                  unsigned(stopped_pc), stopped_hits);
    return text;
}
