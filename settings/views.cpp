// The settings behind the debugging views' windows, and the memory
// scanner's bank and start address.
#include "settings/views.h"

#include "core/host.h"
#include "core/setting_range.h"

int show_status = 0;
int show_memmap = 0;
int show_sysvars = 0;
int memmap_bankno = 0;

static void set_view(host_change view, int *shown, int flag) {
    *shown = flag == 1 ? 1 : 0;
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
