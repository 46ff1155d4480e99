// The geometry of a Lynx disk as LibDsk describes it, for the drives and
// the image files alike: ten 512-byte sectors numbered 1 to 10 on each
// track, 40 tracks on one side or 80 on two, sides alternating.
#pragma once

#include <libdsk.h>

#include "disk/drives.h"

// A geometry of `tracks` tracks (40 or 80) outside any drive.
inline DSK_GEOMETRY lynx_geometry(int tracks) {
    DSK_GEOMETRY g{};
    g.dg_sidedness = SIDES_ALT;
    g.dg_cylinders = dsk_pcyl_t(tracks);
    g.dg_heads = tracks == 80 ? 2 : 1;
    g.dg_sectors = DISK_SECTORS;
    g.dg_secbase = 1;
    g.dg_secsize = DISK_SECTOR_SIZE;
    g.dg_datarate = RATE_DD;
    g.dg_rwgap = 16;
    g.dg_fmtgap = 48;
    g.dg_fm = RECMODE_MFM;
    return g;
}

