// The Lynx's I/O ports. An OUT is first decoded by the model's latches and
// then routed by the port's low byte; an IN returns a disk register or the
// input image (keyboard rows, tape bit).
#include "machine/ports.h"

#include "core/z80/z80.h"
#include "disk/disk_controller.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "machine/instruction_trace.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "sound/sound.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "video/crtc.h"

void outp(uint16_t port, uint8_t value) {
    // The model's latches first.
    if (const auto model_outp = current_model().outp) model_outp(port, value);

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
    case 0x93:
        save_lynx_tap();
        if (trace_recording) trace_save_trap(z80_get_reg(Z80_REG_PC));
        break;
    default: break;
    }
}

uint8_t inp(uint16_t port) {
    // With bit 13 clear the top four address bits are not decoded.
    if ((port & 0x2000) == 0) port &= 0x0FFF;

    // A keyboard read first: a key change it applies rebuilds the rows,
    // and the tape's input bit goes on them after.
    if ((port & 0xFF) == 0x80) keyboard_read();
    // The tape input bit, and a tape that moves on every IN.
    tape_port_read(port);

    uint8_t value;
    switch (port & 0xFF) {
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53: value = disk_inp(port); break;
    default: value = port_image.z80ports_in[port]; break;
    }
    if (trace_recording) trace_in(value);
    return value;
}

void clearports() {
    clear_port_inputs();
    keyboard = keyboard_state{};
    reset_latches();
    reset_disk_latch();
}

void initmem() {
    const lynx_model &m = current_model();
    if (!m.initmem) return;
    m.initmem();
    z80_set_in(inp);
    z80_set_out(outp);
}

void update_vid_bank_latches() {
    const lynx_model &m = current_model();
    if (!m.bank_latch) return;
    m.bank_latch(latches.bank_latch);
    m.vid_latch(latches.video_latch);
}
