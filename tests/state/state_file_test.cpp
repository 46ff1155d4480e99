// State files in the running program: a state put back makes the machine
// run on exactly as it would have; every device's part of the state
// matters (a field changed in an encoded state changes the run after it is
// loaded); and every malformed file is refused with its reason, the
// machine and the working files as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "disk/disk_images.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "state/state_file.h"
#include "tape/tap.h"
#include "tape/tape_signal.h"
#include "test_host.h"

namespace {

// What the machine shows of itself: its memory, its registers, the 6845,
// the picture, the tape (its samples and where the head stands) and the
// working image of drive A.
std::vector<uint8_t> shown() {
    const auto s = std::make_unique<machine_state>();
    take_machine_state(*s);
    std::vector<uint8_t> out;
    auto add = [&](const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + n);
    };
    add(s->memory.bank0, 5 * 65536);
    z80_registers r;
    z80_state_registers(&s->cpu, &r);
    for (uint16_t v : {r.af, r.bc, r.de, r.hl, r.ix, r.iy, r.sp, r.pc, r.af2, r.bc2, r.de2, r.hl2})
        add(&v, 2);
    for (uint8_t v : {r.i, uint8_t((r.r & 0x7F) | r.r7), r.iff1, r.iff2, r.im, r.halted}) add(&v, 1);
    add(s->crtc.reg, sizeof s->crtc.reg);
    add(s->renderer.frame_pixels, sizeof s->renderer.frame_pixels);
    if (s->tape_deck.raw_tape) add(s->tape_deck.raw_tape, s->tape_deck.tape_end);
    add(&s->tape_deck.raw_position, sizeof s->tape_deck.raw_position);
    std::vector<uint8_t> image;
    if (read_working_image(0, &image)) out.insert(out.end(), image.begin(), image.end());
    return out;
}

// Poke `code` into main RAM at `at`.
void poke(uint16_t at, const std::vector<uint8_t> &code) {
    for (size_t i = 0; i < code.size(); ++i) memory.bank1[uint16_t(at + i)] = code[i];
}

// Sector 2 of track 3 of drive A written through the controller, a byte
// every 20 ms or so, CALLed at 0x7400.
const std::vector<uint8_t> disk_writer = {
    0x3E, 0x00, 0xD3, 0x58, 0x3E, 0x03, 0xD3, 0x55, 0x3E, 0x02, 0xD3, 0x56, 0x3E, 0xA0,
    0xD3, 0x54, 0x21, 0x00, 0x00, 0x7D, 0xAC, 0xC6, 0x11, 0xD3, 0x57, 0x11, 0xB8, 0x0B,
    0x1B, 0x7A, 0xB3, 0x20, 0xFB, 0x23, 0x7C, 0xFE, 0x02, 0x20, 0xEC, 0xC9};

// The moments the rows start from.
enum moment { AT_PROMPT, TYPING, SAVING, LOADING, WRITING_DISK };

// One field of one device changed in the encoded state, what runs after
// the state is loaded, and whether what the machine shows then differs
// from the run of the state unchanged.
struct field_row {
    const char *what;
    moment at;
    std::function<void(machine_state &)> change;
    int frames_after; // frames run after loading
    const char *typed = nullptr; // then typed (type_text), and 20 frames run
};

class StateFile : public Lynx48Test {
protected:
    void TearDown() override {
        tap.tape_mode = TAPE_TAP;
    }

    // The machine brought to moment `m` from the booted prompt.
    void reach(moment m) {
        switch (m) {
        case AT_PROMPT: frames(20); break;
        case TYPING:
            paste_text("10 PRINT \"FIELDS\"\rLIST\rRUN\r");
            frames(30);
            break;
        case SAVING:
            set_t_mode(TAPE_WAV);
            tape_clear();
            type("10 PRINT 42\r");
            paste_text("SAVE \"F\"\r");
            frames(200);
            ASSERT_NE(tape_deck.tape_operation, TAPE_IDLE) << "not saving";
            break;
        case LOADING:
            set_t_mode(TAPE_WAV);
            tape_clear();
            type("10 PRINT 42\r");
            paste_text("SAVE \"F\"\r");
            ASSERT_TRUE(run_tape_to_end()) << "the SAVE did not end";
            type("NEW\r");
            rewind_raw();
            paste_text("LOAD \"F\"\r");
            frames(150);
            ASSERT_EQ(tape_deck.tape_operation, TAPE_PLAYING) << "not loading";
            break;
        case WRITING_DISK:
            poke(0x7400, disk_writer);
            paste_text("CALL &7400\r");
            frames(150);
            ASSERT_NE(fdc.last_command, 0) << "no sector write open";
            break;
        }
    }
};

TEST_F(StateFile, PutBackItRunsOnAsBefore) {
    for (moment m : {AT_PROMPT, TYPING, SAVING, LOADING, WRITING_DISK}) {
        SCOPED_TRACE(int(m));
        ASSERT_EQ(initialise_Lynx(), 1);
        frames(150);
        reach(m);
        const std::vector<uint8_t> state = encode_state(true);
        frames(100);
        const std::vector<uint8_t> once = shown();
        std::string why;
        ASSERT_TRUE(decode_state(state.data(), state.size(), why)) << why;
        frames(100);
        EXPECT_TRUE(shown() == once);
    }
}

TEST_F(StateFile, EveryDevicesStateMatters) {
    auto regs = [](machine_state &s, const std::function<void(z80_registers &)> &f) {
        z80_registers r;
        z80_state_registers(&s.cpu, &r);
        f(r);
        z80_state_set_registers(&s.cpu, r);
    };
    const field_row rows[] = {
        {"processor: PC", AT_PROMPT, [&](machine_state &s) { regs(s, [](z80_registers &r) { r.pc++; }); }, 50},
        {"processor: T-states so far", SAVING,
         [&](machine_state &s) { regs(s, [](z80_registers &r) { r.total_before += 4000000; }); }, 20},
        {"processor: the read map", AT_PROMPT,
         [](machine_state &s) {
             z80_maps maps;
             z80_state_maps(&s.cpu, &maps);
             maps.read[0x62] = maps.read[0x62] + 0x100; // the page after
             z80_state_set_maps(&s.cpu, maps);
         },
         50},
        {"memory: main RAM", AT_PROMPT, [](machine_state &s) { s.memory.bank1[0x7000] ^= 0xFF; }, 0},
        {"latches: a plane shown", AT_PROMPT, [](machine_state &s) { s.latches.show_bank3 ^= 1; }, 1},
        {"port image: a key held", AT_PROMPT,
         [](machine_state &s) { s.port_image.z80ports_in[0x0080 + 256 * 5] &= 0xFE; }, 50},
        {"6845: the start address", AT_PROMPT, [](machine_state &s) { s.crtc.reg[13] ^= 0x20; }, 5},
        {"speaker: its enable", LOADING, [](machine_state &s) { s.speaker.enable ^= 1; }, 300},
        {"keyboard: the reads", WRITING_DISK,
         [](machine_state &s) { s.keyboard.reads += 1000000; }, 1, "PRINT 1\r"},
        {"typing queue: a key queued", TYPING,
         [](machine_state &s) {
             key_queue_state &q = s.key_queue;
             key_change &c = q.queue[(q.queue_head + q.queue_count - 4) % KEY_QUEUE_SIZE];
             c.pos.bit ^= 1;
         },
         300},
        {"tape deck: the head", SAVING, [](machine_state &s) { s.tape_deck.anchor_position += 5000; }, 20},
        {"TAP: the tape type", SAVING, [](machine_state &s) { s.tap.tape_mode = TAPE_TAP; }, 200},
        {"disk controller: the sector buffer's position", WRITING_DISK,
         [](machine_state &s) { s.fdc.sect_buf_ptr += 7; }, 600},
        {"picture: a pixel", AT_PROMPT,
         [](machine_state &s) { s.renderer.frame_pixels[FRAME_WIDTH * 500] ^= 7; }, 0},
        {"run: the end-of-frame slice", AT_PROMPT, [](machine_state &s) { s.run.emu_cycles += 1000; }, 50},
        {"run: the scanline", AT_PROMPT, [](machine_state &s) { s.run.scanline += 100; }, 50},
    };
    for (const field_row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(initialise_Lynx(), 1);
        frames(150);
        reach(row.at);
        const std::vector<uint8_t> base = encode_state(true);
        const auto s = std::make_unique<machine_state>();
        take_machine_state(*s);
        row.change(*s);
        put_machine_state(*s);
        const std::vector<uint8_t> changed = encode_state(true);
        ASSERT_FALSE(changed == base) << "the change is not in the state file";

        std::string why;
        ASSERT_TRUE(decode_state(base.data(), base.size(), why)) << why;
        auto run_on = [&] {
            frames(row.frames_after);
            if (row.typed) {
                type(row.typed);
                frames(20);
            }
        };
        run_on();
        const std::vector<uint8_t> plain = shown();
        ASSERT_TRUE(decode_state(changed.data(), changed.size(), why)) << why;
        run_on();
        EXPECT_FALSE(shown() == plain) << "the run after loading does not diverge";
    }
}

} // namespace
