// Tape type and the ROM patches of TAP mode.
//
// In TAP mode the ROM's cassette routines are cut off from the tape
// interface: the bit and byte routines return at once, the load paths spin
// on a jump to themselves until the TAP loader moves the program counter on,
// and the SAVE path sends an OUT to port 0x93, the save trap. Any other tape
// type writes the ROM's own bytes back.

#include "tape/tap.h"

#include <cstring>

#include "core/host.h"
#include "core/machine.h"
#include "memory/banks.h"

uint32_t tape_mode = 0;

namespace {

struct rom_patch {
    uint16_t addr;
    uint8_t len;
    uint8_t tap[9];     // written in TAP mode
    uint8_t restore[9]; // the ROM's own bytes, written back in the other modes
    bool restorable;    // false: left as patched in the other modes
};

// Lynx 48K and 96K ROMs (hardware types 0 and 1).
const rom_patch patches_48_96[] = {
    {0x0D67, 3, {0xED, 0x00, 0xC9}, {0xF5, 0xE5, 0xD5}, true},
    {0x0B65, 1, {0xC9}, {0xC5}, true},
    {0x0CD4, 3, {0xC3, 0xD4, 0x0C}, {0x01, 0x80, 0x00}, true},
    {0x0C95, 3, {0xC3, 0x95, 0x0C}, {0xCD, 0x65, 0x0B}, true},
    {0x3F62, 3, {0xC3, 0x62, 0x3F}, {0x2A, 0xEE, 0x61}, true},
    {0x0BCB, 9,
     {0x20, 0xF4, 0x01, 0x93, 0x00, 0xED, 0x79, 0x00, 0x00},
     {0xCD, 0xB4, 0x0B, 0x13, 0x1A, 0x21, 0x00, 0x00, 0xE5}, true},
};

// Lynx 128K ROMs and the two other hardware types the ROM builder offers
// (hardware types 2, 3 and 4).
const rom_patch patches_128[] = {
    {0x0D3D, 3, {0xED, 0x00, 0xC9}, {0xF5, 0xE5, 0xD5}, true},
    {0x0B65, 1, {0xC9}, {0xC5}, true},
    {0x0D76, 3, {0xED, 0x01, 0xC9}, {0x01, 0x80, 0x00}, true},
    {0x0C92, 3, {0xC3, 0x92, 0x0C}, {0x2A, 0xFA, 0x61}, true},
    {0x5F2A, 3, {0xC3, 0x2A, 0x5F}, {0x2A, 0xEE, 0x61}, true},
    {0x0BCB, 9,
     {0x20, 0xF4, 0x01, 0x93, 0x00, 0xED, 0x79, 0x00, 0x00},
     {0xCD, 0xB4, 0x0B, 0x13, 0x1A, 0xCD, 0xA6, 0x62, 0xC3}, true},
    {0x1746, 2, {0x07, 0x67}, {}, false},
};

template <size_t N> void apply_patches(const rom_patch (&table)[N], bool tap) {
    for (const rom_patch &p : table) {
        if (tap)
            std::memcpy(bank0 + p.addr, p.tap, p.len);
        else if (p.restorable)
            std::memcpy(bank0 + p.addr, p.restore, p.len);
    }
}

} // namespace

void set_t_mode(int mode) {
    tape_mode = uint32_t(mode);
    bool tap = mode == 0;
    switch (hw_type) {
    case HW_LYNX48:
    case HW_LYNX96:
        apply_patches(patches_48_96, tap);
        break;
    case HW_LYNX128:
    case 3: // the ROM builder's two other hardware types
    case 4:
        apply_patches(patches_128, tap);
        break;
    default:
        break; // no ROM patches known for this hardware
    }
}

int save_lynx_tap() { return 1; }

int load_lynx_tap(const char *, char *) {
    gui_error(":( Loading TAP files is not built yet");
    return 0;
}
