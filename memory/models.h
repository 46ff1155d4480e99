// The three Lynx memory models, and the one table that holds everything
// that differs between the hardware types: how each model turns its bank
// and video latch writes into the CPU's fetch, read and write maps, its
// memory write handler, its pixel fetch and its key-delay update, its CPU
// budgets, its screen layout, its tape speeds and sound DAC, its TAP-mode
// ROM patches and the waits they make, the status window's lamps and the
// system variables of the model's own ROM.
// Every model-dependent operation looks its hardware type up here
// (current_model()).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/hardware.h"
#include "memory/banks.h"

// How a model lays out the colour planes of its screen.
enum plane_layout {
    PLANES_NONE, // no model: every pixel reads 0
    PLANES_4896, // planes_4896: 8 KiB planes in bank2 and bank3
    PLANES_128   // planes_128: 16 KiB planes in bank2
};

// The lamps the status window shows for a model's latches.
enum lamp_group { LAMPS_4896, LAMPS_128 };

// One patch of the ROM's cassette routines in TAP mode: `len` bytes at
// `addr` become `tap` (tape/tap.h).
struct rom_patch {
    uint16_t addr;
    uint8_t len;
    uint8_t tap[9];
};

// What the ROM was doing when it stopped on one of TAP mode's self-jumps
// (tape/tap_tape.h serves the wait): the command that asked for a record.
enum tap_wait_command : uint8_t {
    TAP_WAIT_LOAD,  // LOAD "NAME": the ROM expects a BASIC record
    TAP_WAIT_MLOAD  // MLOAD "NAME": the ROM expects machine code
};

// A return address that stands on the stack at a wait: the word `at`
// bytes above SP.
struct stack_word {
    uint8_t at;
    uint16_t addr;
};

// One place where the patched ROM waits for a record it has named, known by
// the self-jump it stands on and the return addresses on the stack.
struct tap_wait_point {
    uint16_t pc;
    tap_wait_command command;
    stack_word stack[3]; // all three must match (an `addr` of 0: no check)
    // Bytes the ROM has pushed since the command began: a record delivered
    // drops them, so the ROM goes on at the command's own level.
    uint8_t depth;
    // DE points at the name's opening quote (0) or just past it (1).
    uint8_t name_past_quote;
};

// A system variable of a model's own ROM, as the system variables window
// shows it: its name, its address in main RAM, a word or one byte.
struct system_variable {
    const char *name;
    uint16_t address;
    bool word;
};

struct lynx_model {
    const char *name;
    // The memory map, the model's port decoding (its two latches) and
    // pixel fetch, the key-delay update. nullptr on a hardware type without
    // a model: the dispatchers then do nothing (the CPU keeps the map it
    // had, OUTs reach no latch, pixels read 0, KDEL is left alone).
    void (*initmem)();
    void (*outp)(uint16_t port, uint8_t value);
    // The same OUT as far as the processor sees it: the latches and the
    // maps they set, the line-blank wait, but not the cassette motor.
    void (*latch_outp)(uint16_t port, uint8_t value);
    void (*bank_latch)(uint8_t value);
    void (*vid_latch)(uint8_t value);
    uint8_t (*getpixel)(uint16_t byte_offset, uint8_t bit);
    void (*update_keyrate)();
    // The banks (bit n for bank n) that a write of `address` reaches, for a
    // model whose writes go through its write handler; nullptr: each write
    // goes to the one bank the CPU's write map gives.
    uint8_t (*write_banks)(uint16_t address);
    // T-states of a scanline pass's line blank and displayed part, and of
    // the end-of-frame slice, at 100 %; 0: no budgets (they keep their
    // values).
    long lineblank_cycles, scanline_cycles, frame_cycles;
    // The screen: the plane layout, the mask of the start address (times
    // four) within the planes, and whether each Lynx pixel is two host
    // pixels wide.
    plane_layout planes;
    uint16_t video_mask;
    bool double_width;
    // For reading the screen's text: the CPU reads the ROM below rom_top
    // and main RAM from it; host pixels per Lynx pixel.
    uint16_t rom_top;
    int pixel_step;
    // The CPU's clock in T-states per second of real time: the cassette
    // runs by it.
    uint32_t cpu_hz;
    // The raw tape: CPU cycles between two playback and two recording
    // steps at the base rate for recordings made one sample per poll, and
    // the DAC that turns the sound port into a recorded sample
    // (port * dac_scale + dac_offset, modulo 256).
    uint32_t tape_play_speed, tape_record_speed;
    uint8_t dac_scale, dac_offset;
    // The ROM patches of TAP mode (none for an unknown hardware type).
    const rom_patch *tap_patches;
    size_t tap_patch_count;
    // The patched ROM's waits whose command and name are known, and where
    // its tape reader goes when it finds Escape held (0: not known).
    const tap_wait_point *tap_waits;
    size_t tap_wait_count;
    uint16_t tap_break;
    // Where the ROM goes on after a SAVE the save trap could not write: its
    // own tape error (0: not known; the ROM then goes on as after a SAVE).
    uint16_t tap_save_failed;
    // The status window's lamps.
    lamp_group lamps;
    // The system variables its ROM has beyond those every Lynx ROM keeps,
    // under their heading in the system variables window (none: no heading).
    const char *own_sysvars_heading;
    const system_variable *own_sysvars;
    size_t own_sysvar_count;
};

// The table of hardware type hw: one of HW_KIND_COUNT, or for any other
// number a model with nothing at all.
const lynx_model &model_of(int hw);
// The table of the machine running (hw_type).
const lynx_model &current_model();
// Whether hardware type hw has a memory model (the 48K, 96K and 128K).
inline bool has_memory_model(int hw) { return model_of(hw).initmem != nullptr; }

// The key-delay system variable kept in step with the speed, once per
// frame: the model's update_keyrate, if it has one.
void update_keyrate();

// The banks (bit n for bank n) that a data read (write: false) or a write
// of `address` by the CPU reaches now; 0 for none (an unmapped page).
uint8_t banks_reached(uint16_t address, bool write);

// The colour planes behind one byte of video memory: eight pixels, bit 7
// leftmost; a pixel's colour index is blue bit 0, red bit 1, green bit 2.
struct plane_bytes {
    uint8_t blue, red, green;
};

inline uint8_t plane_pixel(plane_bytes p, uint8_t bit) {
    return uint8_t(((p.blue >> bit) & 1) | (((p.red >> bit) & 1) << 1) |
                   (((p.green >> bit) & 1) << 2));
}

// 48K and 96K: 8 KiB planes, blue at bank2 0xA000, red at bank2 0xC000,
// green at bank3 0xC000 (0xA000 with the alternate green); a plane whose
// bank is not displayed reads 0.
inline plane_bytes planes_4896(uint16_t offset) {
    const unsigned o = offset & 0x1FFFu;
    plane_bytes p = {0, 0, 0};
    if (latches.show_bank2) {
        p.blue = memory.bank2[0xA000 + o];
        p.red = memory.bank2[0xC000 + o];
    }
    if (latches.show_bank3) p.green = memory.bank3[(latches.show_alt_green ? 0xA000 : 0xC000) + o];
    return p;
}

// 128K: 16 KiB planes in bank2, red at 0x0000, blue at 0x4000, green at
// 0x8000.
inline plane_bytes planes_128(uint16_t offset) {
    const unsigned a = offset & 0x3FFFu;
    return {memory.bank2[0x4000 + a], memory.bank2[a], memory.bank2[0x8000 + a]};
}

// Lynx 48K (HW_LYNX48).
void initmem48k();
void Write_Mem48(uint16_t A, uint8_t V);
uint8_t write_banks48(uint16_t A);
void outp_48(uint16_t port, uint8_t value);
void latch_outp_48(uint16_t port, uint8_t value);
void bank_latch48k(uint8_t value);
// The video latch with (vid_latch48k) and without (video_latch48k) the
// cassette motor it drives.
void vid_latch48k(uint8_t value);
void video_latch48k(uint8_t value);
void update_vid_maps48k();
uint8_t getpixel_48(uint16_t byte_offset, uint8_t bit);
void update_keyrate48K();

// Lynx 96K (HW_LYNX96).
void initmem96k();
void Write_Mem96(uint16_t A, uint8_t V);
void outp_96(uint16_t port, uint8_t value);
void latch_outp_96(uint16_t port, uint8_t value);
void bank_latch96k(uint8_t value);
void vid_latch96k(uint8_t value);
void video_latch96k(uint8_t value);
void update_vid_maps96k();
uint8_t getpixel_96(uint16_t byte_offset, uint8_t bit);
void update_keyrate96K();

// Shared by the 48K and the 96K, which have the same latch ports, the same
// multi-bank write logic, video planes, pixel fetch and key delay; the 96K
// entry points above use these and the 48K ones.
//
// The latch an OUT reaches: 0x7F the bank latch (every port with low byte
// 0x7F, and 0xFF when bit 13 is set), 0x80 the video latch, 0 for none.
uint8_t latch_port4896(uint16_t port);
// Store a video latch value and derive the latches' show_bank2, show_bank3
// and show_alt_green from it.
void set_video_flags4896(uint8_t value);
// Bit 6 of a video latch value asks the CPU to wait for line blanking: the
// running CPU slice ends, at most once per scanline pass (latches.line_blank).
void line_blank_wait4896(uint8_t value);
// The write map for the latches as they stand: one bank a write reaches
// mapped directly, else every write through write_handler.
void update_write_map4896(void (*write_handler)(uint16_t, uint8_t));
// After a bank latch write has mapped reads its own way: the next
// update_vid_maps48k maps the video planes again even if the video latch
// has not changed.
void forget_mapped_reads4896();
// The CPU's maps have been put back from a saved state: what the model last
// mapped is no longer known, and the next latch write maps everything again.
void forget_model_maps();
// The map before the first latch write: fetch and read the ROM bank
// everywhere, writes as update_write_map4896 maps them. (The port map installs
// its IN and OUT handlers after every initmem.)
void initmem4896(void (*write_handler)(uint16_t, uint8_t));

// 96K and 128K: 1 when the disk ROM is present (ROM slot 7 at 0xE000 holds
// something: its first byte is not the empty-slot 0xFF) and paged in (bit 4
// of the drive control register, port 0x58, is 0). The bank latch looks at
// this when it maps the ROM.
int disk_rom_active();

// Lynx 128K (HW_LYNX128).
void initmem128k();
void outp_128(uint16_t port, uint8_t value);
void latch_outp_128(uint16_t port, uint8_t value);
void bank_latch128k(uint8_t value);
void vid_latch128k(uint8_t value);
uint8_t getpixel_128(uint16_t byte_offset, uint8_t bit);
void update_keyrate128K();

// The video latch's cassette motor bit, which every model drives:
// "Cass Motor Enable" (bit 1) on the 48K and 96K, "CAS Motor Enable"
// (bit 3) on the 128K.
constexpr uint8_t LATCH_CASS_MOTOR_4896 = 0x02;
constexpr uint8_t LATCH_CAS_MOTOR_128 = 0x08;

// Where a video latch write sends the motor bit: on (not 0) or off. The
// cassette defines it (tape/tape_signal.cpp); the latch only drives the
// line, as the Lynx's latch drives the recorder's remote socket.
void set_tape_motor(int on);

// The ROM's key-delay system variable KDEL, a word in main RAM.
constexpr uint16_t KDEL_ADDR = 0x6233;
