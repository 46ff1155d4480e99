// The settings behind the debugging views' windows, and the memory
// scanner's bank and start address.
#include "settings/views.h"

#include "settings/config.h"
#include "core/host.h"
#include "machine/machine.h"

int show_status = 0;
int show_memmap = 0;
int show_sysvars = 0;
int memmap_bankno = 0;

static void set_view(int view, int *shown, int flag) {
    *shown = flag == 1 ? 1 : 0;
    host_show_view(view, *shown);
    saveconfigfile();
}

void set_show_status(int flag) { set_view(VIEW_STATUS, &show_status, flag); }
void set_show_memmap(int flag) { set_view(VIEW_MEMMAP, &show_memmap, flag); }
void set_show_sysvars(int flag) { set_view(VIEW_SYSVARS, &show_sysvars, flag); }

void set_memmap_bankno(int n) {
    if (!setting_in_range("Memory bank", n, 4)) return;
    memmap_bankno = n;
    update_gui_memmap_bank(n);
    saveconfigfile();
}

unsigned memscan_start = 0;
unsigned memscan_bno = 0;

void set_memscan_start(int start) {
    if (!setting_in_range("Memory scanner start", start, 0xFFFF)) return;
    memscan_start = unsigned(start);
    saveconfigfile();
}

void set_memscan_bno(int n) {
    if (!setting_in_range("Memory scanner bank", n, 4)) return;
    memscan_bno = unsigned(n);
    update_gui_memscan_bank(n);
    saveconfigfile();
}
