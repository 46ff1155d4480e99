// The Lynx's I/O ports. An OUT is first decoded by the model of hw_type
// (bank and video latches) and then routed by the port's low byte; an IN
// returns a disk register or the input image (keyboard rows, tape bit).
#include "core/ports.h"

#include <cstring>

#include "core/machine.h"
#include "disk/disk_controller.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "sound/sound.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "video/crtc.h"

uint8_t z80ports_in[65536];
uint8_t speaker_enable = 0;
uint8_t sound_port = 0;

void bit(uint8_t *p, uint8_t n, uint8_t v) {
    if (v)
        *p = uint8_t(*p | (1u << n));
    else
        *p = uint8_t(*p & ~(1u << n));
}

void outp(uint16_t port, uint8_t value) {
    // The model's latches first.
    switch (hw_type) {
    case 0: outp_48(port, value); break;
    case 1: outp_96(port, value); break;
    case 2: outp_128(port, value); break;
    default: break;
    }

    // Then the devices, by the low byte alone, on every model.
    switch (port & 0xFF) {
    case 0x54:
    case 0x55:
    case 0x56:
    case 0x57:
    case 0x58: disk_outp(port, value); break;
    case 0x80: speaker_enable = value & 1; break;
    case 0x84:
        sound_port = value;
        if (SoundEnable) update_sound();
        // The motor running with the tape idle: a write to the speaker
        // starts a recording.
        if (raw_motor == 1 && tape_operation == 0) start_tape_record();
        if (tape_operation == 2) update_tape();
        break;
    case 0x86: crtc_reg = value; break;
    case 0x87:
        // The 6845 has registers 0 to 17; a write to any other is lost.
        if (crtc_reg < sizeof CRTC_reg) CRTC_reg[crtc_reg] = value;
        break;
    case 0x93: save_lynx_tap(); break;
    default: break;
    }
}

uint32_t keyboard_reads = 0;

uint8_t inp(uint16_t port) {
    // With bit 13 clear the top four address bits are not decoded.
    if ((port & 0x2000) == 0) port &= 0x0FFF;

    // The tape input: sampled on a read of port 0x80 while the motor runs
    // and the speaker is off.
    if ((port & 0xFF) == 0x80 && raw_motor == 1 && speaker_enable == 0) {
        if (tape_operation == 0) start_tape_play();
        update_tape();
        update_sound();
        bit(&z80ports_in[0x0080], 0, tape_level > raw_threshold ? 0 : 1);
    }

    // Forced play or record: the tape moves on every IN.
    if (tape_override == 2 || tape_override == 3) {
        update_tape();
        update_sound();
    }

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
    video_latch = 0;
    bank_latch = 0;
    disk_options = 1;
    disk_rom_enabled = 1;
}

void update_vid_bank_latches() {
    switch (hw_type) {
    case 0:
        bank_latch48k(bank_latch);
        vid_latch48k(video_latch);
        break;
    case 1:
        bank_latch96k(bank_latch);
        vid_latch96k(video_latch);
        break;
    case 2:
        bank_latch128k(bank_latch);
        vid_latch128k(video_latch);
        break;
    default: break;
    }
}
