// The Lynx's I/O ports. An OUT is first decoded by the model of hw_type
// (bank and video latches) and then routed by the port's low byte; an IN
// returns a disk register or the input image (keyboard rows, tape bit).
#include "machine/ports.h"

#include <cstring>

#include "machine/machine.h"
#include "disk/disk_controller.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "sound/sound.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "video/crtc.h"

uint8_t z80ports_in[65536];
uint32_t keyboard_reads = 0;

void bit(uint8_t *p, uint8_t n, uint8_t v) {
    if (v)
        *p = uint8_t(*p | (1u << n));
    else
        *p = uint8_t(*p & ~(1u << n));
}

void outp(uint16_t port, uint8_t value) {
    // The model's latches first.
    switch (hw_type) {
    case HW_LYNX48: outp_48(port, value); break;
    case HW_LYNX96: outp_96(port, value); break;
    case HW_LYNX128: outp_128(port, value); break;
    default: break;
    }

    // Then the devices, by the low byte alone, on every model.
    switch (port & 0xFF) {
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x57:
    case 0x58: disk_outp(port, value); break;
    case 0x80: speaker_latch_write(value); break;
    case 0x84:
        sound_port_write(value);
        tape_sound_port_written();
        break;
    case 0x86: crtc_select(value); break;
    case 0x87: crtc_write(value); break;
    case 0x93: save_lynx_tap(); break;
    default: break;
    }
}

uint8_t inp(uint16_t port) {
    // With bit 13 clear the top four address bits are not decoded.
    if ((port & 0x2000) == 0) port &= 0x0FFF;

    // The tape input bit, and a tape that moves on every IN.
    tape_port_read(port);

    switch (port & 0xFF) {
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53: return disk_inp(port);
    case 0x80: ++keyboard_reads; return z80ports_in[port];
    default: return z80ports_in[port];
    }
}

void clearports() {
    std::memset(z80ports_in, 0xFF, sizeof z80ports_in);
    keyboard_reads = 0;
    video_latch = 0;
    bank_latch = 0;
    disk_options = 1;
    disk_rom_enabled = 1;
}

void update_vid_bank_latches() {
    switch (hw_type) {
    case HW_LYNX48:
        bank_latch48k(bank_latch);
        vid_latch48k(video_latch);
        break;
    case HW_LYNX96:
        bank_latch96k(bank_latch);
        vid_latch96k(video_latch);
        break;
    case HW_LYNX128:
        bank_latch128k(bank_latch);
        vid_latch128k(video_latch);
        break;
    default: break;
    }
}
