// The table of the hardware types: one entry per kind the ROM builder
// offers, holding everything the rest of the program needs to know about a
// model, and the lookup by hardware type.
#include "memory/models.h"

#include "core/z80/z80.h"

#include <iterator>

namespace {

// TAP mode's patches of the Lynx 48K and 96K ROMs: the bit and byte routines
// return at once, the load paths jump to themselves until the TAP loader
// moves the PC on, and SAVE sends an OUT to the save trap on port 0x93.
const rom_patch patches_48_96[] = {
    {0x0D67, 3, {0xED, 0x00, 0xC9}},
    {0x0B65, 1, {0xC9}},
    {0x0CD4, 3, {0xC3, 0xD4, 0x0C}},
    {0x0C95, 3, {0xC3, 0x95, 0x0C}},
    {0x3F62, 3, {0xC3, 0x62, 0x3F}},
    {0x0BCB, 9, {0x20, 0xF4, 0x01, 0x93, 0x00, 0xED, 0x79, 0x00, 0x00}},
};

// Where the 48K ROM (and the 96K, whose tape code stands at the same
// addresses) waits in TAP mode. MLOAD "NAME" stops on its very first
// instruction, DE at the opening quote. LOAD "NAME" has read past the
// quote and stops in the tape reader while it fetches the first byte of
// the tape's header: SP+0 the byte reader's loop (0x0B8D), SP+8 the header
// reader's name loop (0x0C31), SP+12 LOAD's call of the header reader
// (0x0C92; VERIFY and APPEND call it from 0x0C5D and 0x0C8A and are not
// served). When its tape reader finds Escape held it goes to 0x0CCE, which
// stops the motor and takes BASIC back to its prompt.
const tap_wait_point waits_48_96[] = {
    {0x3F62, TAP_WAIT_MLOAD, {{0, 0}, {0, 0}, {0, 0}}, 0, 0},
    {0x0CD4, TAP_WAIT_LOAD, {{0, 0x0B8D}, {8, 0x0C31}, {12, 0x0C92}}, 14, 1},
};
constexpr uint16_t BREAK_48_96 = 0x0CCE;
// The tape error of the 48K and 96K ROMs: VERIFY goes there when the tape
// does not hold the program (0x0C81 stops the motor, then the error "Bad
// Tape" stops a running program and BASIC stands at its prompt).
constexpr uint16_t BAD_TAPE_48_96 = 0x0C81;

// The same for the Lynx 128K ROMs, which the ROM builder's two other
// hardware types are patched with too.
const rom_patch patches_128[] = {
    {0x0D3D, 3, {0xED, 0x00, 0xC9}},
    {0x0B65, 1, {0xC9}},
    {0x0D76, 3, {0xED, 0x01, 0xC9}},
    {0x0C92, 3, {0xC3, 0x92, 0x0C}},
    {0x5F2A, 3, {0xC3, 0x2A, 0x5F}},
    {0x0BCB, 9, {0x20, 0xF4, 0x01, 0x93, 0x00, 0xED, 0x79, 0x00, 0x00}},
    {0x1746, 2, {0x07, 0x67}},
};

// The Lynx 48K and 96K run their Z80 at 4 MHz, the 128K at 6 MHz.
constexpr uint32_t LYNX48_HZ = 4000000, LYNX128_HZ = 6000000;

// The 48K and 96K speaker DAC takes the sound port's low six bits; the
// others are centred on the tape's quiet level.
constexpr uint8_t DAC_SCALE_4896 = 4, DAC_OFFSET_4896 = 0;
constexpr uint8_t DAC_SCALE_OTHER = 8, DAC_OFFSET_OTHER = 128;

// A hardware type the ROM builder offers but no model emulates: no memory
// map, ports, pixels, key delay or budgets; the tape and the screen reader
// take the 128K's figures, the renderer the 48K's geometry.
constexpr lynx_model no_model(const char *name, const rom_patch *patches, size_t patch_count) {
    return {.name = name,
            .initmem = nullptr,
            .outp = nullptr,
            .latch_outp = nullptr,
            .bank_latch = nullptr,
            .vid_latch = nullptr,
            .getpixel = nullptr,
            .update_keyrate = nullptr,
            .write_banks = nullptr,
            .lineblank_cycles = 0,
            .scanline_cycles = 0,
            .frame_cycles = 0,
            .planes = PLANES_NONE,
            .video_mask = 0x1FFF,
            .double_width = true,
            .rom_top = 0x6000,
            .pixel_step = 2,
            .cpu_hz = LYNX128_HZ,
            .tape_play_speed = 114,
            .tape_record_speed = 158,
            .dac_scale = DAC_SCALE_OTHER,
            .dac_offset = DAC_OFFSET_OTHER,
            .tap_patches = patches,
            .tap_patch_count = patch_count,
            .tap_waits = nullptr,
            .tap_wait_count = 0,
            .tap_break = 0,
            .tap_save_failed = 0,
            .lamps = LAMPS_128,
            .own_sysvars_heading = nullptr,
            .own_sysvars = nullptr,
            .own_sysvar_count = 0};
}

// The Lynx 48K and 96K: one machine but for their memory maps, ports and
// pixels (the 96K's extra RAM) and where their ROM ends; the same budgets,
// planes, screen, clock, tape, DAC, TAP patches and lamps.
constexpr lynx_model lynx_4896(const char *name, void (*initmem)(), void (*outp)(uint16_t, uint8_t),
                               void (*latch_outp)(uint16_t, uint8_t), void (*bank_latch)(uint8_t),
                               void (*vid_latch)(uint8_t),
                               uint8_t (*getpixel)(uint16_t, uint8_t), void (*update_keyrate)(),
                               uint16_t rom_top) {
    return {.name = name,
            .initmem = initmem,
            .outp = outp,
            .latch_outp = latch_outp,
            .bank_latch = bank_latch,
            .vid_latch = vid_latch,
            .getpixel = getpixel,
            .update_keyrate = update_keyrate,
            .write_banks = write_banks48,
            .lineblank_cycles = 88,
            .scanline_cycles = 256,
            .frame_cycles = 13600,
            .planes = PLANES_4896,
            .video_mask = 0x1FFF,
            .double_width = true,
            .rom_top = rom_top,
            .pixel_step = 2,
            .cpu_hz = LYNX48_HZ,
            .tape_play_speed = 20,
            .tape_record_speed = 128,
            .dac_scale = DAC_SCALE_4896,
            .dac_offset = DAC_OFFSET_4896,
            .tap_patches = patches_48_96,
            .tap_patch_count = std::size(patches_48_96),
            .tap_waits = waits_48_96,
            .tap_wait_count = std::size(waits_48_96),
            .tap_break = BREAK_48_96,
            .tap_save_failed = BAD_TAPE_48_96,
            .lamps = LAMPS_4896,
            .own_sysvars_heading = nullptr,
            .own_sysvars = nullptr,
            .own_sysvar_count = 0};
}

// The 128K ROM's own system variables (the row named "61BA Byte" has no
// name of its own and shows a word).
constexpr system_variable sysvars_128[] = {
    {"61BA Byte", 0x61BA, true}, {"MOOST", 0x61E1, false}, {"BSTO", 0x6952, false},
    {"DDT", 0x6953, true},       {"CHRSET", 0x6957, false}, {"AUXCHR", 0x6958, true},
    {"FNTRAM", 0x695B, true},    {"TRPRAM", 0x695E, true},  {"WRPRAM", 0x6964, true},
    {"AGREEN", 0x61DF, true},
};

const lynx_model models[HW_KIND_COUNT] = {
    lynx_4896("Lynx 48K", initmem48k, outp_48, latch_outp_48, bank_latch48k, vid_latch48k, getpixel_48,
              update_keyrate48K, 0x4000),
    lynx_4896("Lynx 96K", initmem96k, outp_96, latch_outp_96, bank_latch96k, vid_latch96k, getpixel_96,
              update_keyrate96K, 0x6000),
    // One and a half times the 48K's budgets.
    {.name = "Lynx 128K",
     .initmem = initmem128k,
     .outp = outp_128,
     .latch_outp = latch_outp_128,
     .bank_latch = bank_latch128k,
     .vid_latch = vid_latch128k,
     .getpixel = getpixel_128,
     .update_keyrate = update_keyrate128K,
     .write_banks = nullptr,
     .lineblank_cycles = 132,
     .scanline_cycles = 384,
     .frame_cycles = 20400,
     .planes = PLANES_128,
     .video_mask = 0x3FFF,
     .double_width = false,
     .rom_top = 0x6000,
     .pixel_step = 1,
     .cpu_hz = LYNX128_HZ,
     .tape_play_speed = 114,
     .tape_record_speed = 158,
     .dac_scale = DAC_SCALE_OTHER,
     .dac_offset = DAC_OFFSET_OTHER,
     .tap_patches = patches_128,
     .tap_patch_count = std::size(patches_128),
     // No 128K ROM was at hand to learn its waits from: its TAP mode
     // serves only the panel's Load.
     .tap_waits = nullptr,
     .tap_wait_count = 0,
     .tap_break = 0,
     .tap_save_failed = 0, // nor its tape error
     .lamps = LAMPS_128,
     .own_sysvars_heading = "Lynx 128 VARS",
     .own_sysvars = sysvars_128,
     .own_sysvar_count = std::size(sysvars_128)},
    no_model("DuriruVavu", patches_128, std::size(patches_128)),
    no_model("Varnok", patches_128, std::size(patches_128)),
};

// Any other number: nothing at all, not even TAP patches.
const lynx_model unknown_model = no_model("unknown", nullptr, 0);

} // namespace

const lynx_model &model_of(int hw) {
    return hw >= 0 && hw < HW_KIND_COUNT ? models[hw] : unknown_model;
}

const lynx_model &current_model() { return model_of(hw_type); }

void update_keyrate() {
    if (const auto keyrate = current_model().update_keyrate) keyrate();
}

uint8_t banks_reached(uint16_t address, bool write) {
    const lynx_model &m = current_model();
    if (write && m.write_banks) return m.write_banks(address);
    const uint8_t *p = write ? z80_write_pointer(address) : z80_read_pointer(address);
    for (int n = 0; n <= 4; n++) {
        const uint8_t *b = bank_ptr(n);
        if (p && p >= b && p < b + 65536) return uint8_t(1u << n);
    }
    return 0;
}
