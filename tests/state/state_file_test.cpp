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
#include "disk/drives.h"
#include "keyboard/key_queue.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "loaders/open_file.h"
#include "loaders/tape_files.h"
#include "machine/machine_state.h"
#include "machine/run_after_load.h"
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
enum moment { AT_PROMPT, TYPING, SAVING, LOADING, WRITING_DISK, BUSY, MID_FRAME, OPENED };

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
        case MID_FRAME: // in the middle of a slice, in a loop that never waits
            poke(0x7500, {0x18, 0xFE});
            paste_text("CALL &7500\r");
            frames(100);
            step_instructions(3000);
            ASSERT_NE(machine_run.phase, PHASE_START);
            break;
        case OPENED: { // a recording opened by its kind: LOAD, then RUN
            set_t_mode(TAPE_WAV);
            tape_clear();
            type("10 PRINT 4242\r");
            paste_text("SAVE \"R\"\r");
            ASSERT_TRUE(run_tape_to_end()) << "the SAVE did not end";
            ASSERT_EQ(tape_save_file("r.wav"), 1);
            type("NEW\r");
            ASSERT_EQ(open_lynx_file("r.wav"), 1);
            frames(100);
            ASSERT_TRUE(run_after_load.active) << "no RUN waits";
            break;
        }
        case BUSY: // a loop for ever, reading no key
            poke(0x7500, {0x18, 0xFE});
            paste_text("CALL &7500\r");
            frames(100);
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

// A row per device's part of the state. Two parts have no row, as nothing
// the Lynx does depends on them: the drives' types and the panel's disk
// choices (they decide how the panel loads and saves disk files), and the
// speed index (its budgets are in the run state; the index itself only
// times host key taps above 100 %).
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
        {"keyboard: the reads", BUSY,
         // Reads at the prompt's pace in the frame: typing into the busy
         // machine does not wait for its prompt first.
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
        {"tape: its samples ahead of the head", LOADING,
         [](machine_state &s) {
             std::memset(s.tape_deck.raw_tape + s.tape_deck.raw_position, TAPE_SILENCE, 20000);
         },
         300},
        {"run: where the pass stands in its frame", MID_FRAME,
         [](machine_state &s) {
             s.run.phase = PHASE_LINEBLANK;
             s.run.phase_done = 0;
         },
         50},
        {"run after load: the RUN waiting", OPENED,
         [](machine_state &s) { s.run_after_load.active = false; }, 1500},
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

namespace {

// Where the payload of section `tag` starts in an encoded state.
size_t section_at(const std::vector<uint8_t> &f, const char *tag) {
    size_t pos = 22;
    while (pos + 8 <= f.size()) {
        const size_t len = size_t(f[pos + 4]) | size_t(f[pos + 5]) << 8 | size_t(f[pos + 6]) << 16 |
                           size_t(f[pos + 7]) << 24;
        if (std::memcmp(&f[pos], tag, 4) == 0) return pos + 8;
        pos += 8 + len;
    }
    ADD_FAILURE() << "no section " << tag;
    return 0;
}

// The END section's checksum made right again after a change.
void reseal(std::vector<uint8_t> &f) {
    const uint32_t crc = crc32_of(f.data(), f.size() - 12);
    for (int i = 0; i < 4; ++i) f[f.size() - 4 + i] = uint8_t(crc >> (8 * i));
}

struct refusal {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> make; // from a good state file
    const char *reason;                               // in the message
};

TEST_F(StateFile, MalformedFilesAreRefusedChangingNothing) {
    // Something on drive A and on the tape, to see that they stay.
    poke(0x7400, disk_writer);
    paste_text("CALL &7400\r");
    frames(700);
    frames(50);
    const std::vector<uint8_t> good = encode_state(true);
    const refusal refusals[] = {
        {"an empty file", [](std::vector<uint8_t> &f) { f.clear(); }, "not a RUDURAR state file"},
        {"a PNG picture",
         [](std::vector<uint8_t> &f) {
             f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
         },
         "not a RUDURAR state file"},
        {"cut within its header", [](std::vector<uint8_t> &f) { f.resize(15); }, "truncated"},
        {"cut in the middle", [](std::vector<uint8_t> &f) { f.resize(f.size() / 2); }, "truncated"},
        {"cut before its END section", [](std::vector<uint8_t> &f) { f.resize(f.size() - 12); },
         "truncated"},
        {"a byte of its memory changed", [](std::vector<uint8_t> &f) { f[section_at(f, "MEM ") + 0x16000] ^= 1; },
         "damaged (its checksum"},
        {"bytes after its END section", [](std::vector<uint8_t> &f) { f.push_back(0); }, "damaged"},
        {"made by a newer version",
         [](std::vector<uint8_t> &f) {
             f[8] = 2;
             reseal(f);
         },
         "made by a newer version of RUDURAR (format 2; this one reads format 1)"},
        {"format version 0",
         [](std::vector<uint8_t> &f) {
             f[8] = 0;
             reseal(f);
         },
         "damaged (format version 0)"},
        {"of a Lynx 96K",
         [](std::vector<uint8_t> &f) {
             f[12] = 1;
             f[13] = 1;
             reseal(f);
         },
         "the state is one of a Lynx 96K (ROM set 1, 96K); the machine running is a Lynx 48K (ROM "
         "set 0, 48K)"},
        {"of another ROM set",
         [](std::vector<uint8_t> &f) {
             f[14] ^= 0x40;
             reseal(f);
         },
         "another ROM set"},
        {"unknown flags",
         [](std::vector<uint8_t> &f) {
             f[10] |= 0x80;
             reseal(f);
         },
         "unknown flags"},
        {"an interrupt mode 3",
         [](std::vector<uint8_t> &f) {
             f[section_at(f, "CPU ") + 31] = 3;
             reseal(f);
         },
         "the interrupt mode in its processor section is out of range"},
        {"a map page past its bank",
         [](std::vector<uint8_t> &f) {
             const size_t at = section_at(f, "CPU ") + 26 + 12 + 4 + 8; // the first fetch page
             f[at] = 1;
             f[at + 1] = 0xFF;
             f[at + 2] = 0xFF;
             reseal(f);
         },
         "a page of the processor's maps"},
        {"more key changes queued than the queue holds",
         [](std::vector<uint8_t> &f) {
             const size_t at = section_at(f, "KEYQ") + 2;
             f[at + 2] = 0x10; // 0x100000 changes
             reseal(f);
         },
         "the number of key changes queued"},
        {"the head past the tape's end",
         [](std::vector<uint8_t> &f) {
             const size_t at = section_at(f, "TAPE") + 4;
             for (int i = 0; i < 4; ++i) f[at + i] = 0xFF;
             reseal(f);
         },
         "a position on the tape"},
        {"the sector buffer's position past its end",
         [](std::vector<uint8_t> &f) {
             const size_t at = section_at(f, "FDC ") + 1 + 4 + 7 + 4 + 3 + 4 + 512;
             f[at + 1] = 0x10;
             reseal(f);
         },
         "a position in the disk controller's buffer"},
        {"a colour past the palette",
         [](std::vector<uint8_t> &f) {
             f[section_at(f, "RNDR") + 1000] = 9;
             reseal(f);
         },
         "a colour of the picture"},
        {"a section of the wrong length",
         [](std::vector<uint8_t> &f) {
             const size_t at = section_at(f, "SPED");
             f.insert(f.begin() + long(at) + 1, 0);
             f[at - 4] = 2;
             reseal(f);
         },
         "its speed section has the wrong length"},
        {"a section of unknown kind",
         [](std::vector<uint8_t> &f) {
             std::memcpy(&f[section_at(f, "SPED") - 8], "ZZZZ", 4);
             reseal(f);
         },
         "a section of unknown kind \"ZZZZ\""},
        {"a section twice",
         [](std::vector<uint8_t> &f) {
             std::memcpy(&f[section_at(f, "SPED") - 8], "RUN ", 4);
             reseal(f);
         },
         "damaged"},
        {"a disk of 41 tracks",
         [](std::vector<uint8_t> &f) {
             f[section_at(f, "DISK") + 1] = 41;
             reseal(f);
         },
         "a disk's tracks"},
    };
    const std::vector<uint8_t> before = shown();
    const std::vector<uint8_t> disk0 = read_file("lynxdisk0"), disk1 = read_file("lynxdisk1");
    ASSERT_FALSE(disk0.empty());
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> bad = good;
        r.make(bad);
        write_file("bad.state", bad);
        test_host::errors.clear();
        EXPECT_EQ(load_state_file("bad.state"), 0);
        ASSERT_EQ(test_host::errors.size(), 1u);
        EXPECT_NE(test_host::errors[0].find(r.reason), std::string::npos) << test_host::errors[0];
        EXPECT_TRUE(shown() == before) << "the machine changed";
        EXPECT_TRUE(read_file("lynxdisk0") == disk0 && read_file("lynxdisk1") == disk1)
            << "a working image changed";
        EXPECT_TRUE(read_file("bad.state") == bad) << "the file itself changed";
    }
    // And the good one loads.
    write_file("good.state", good);
    EXPECT_EQ(load_state_file("good.state"), 1);
}

} // namespace

namespace {

// A state whose second disk cannot be written (its working image is a link
// leading out of the folder) is refused after its first disk was written:
// that disk gets its old image back, and the machine stays as it was.
TEST_F(StateFile, ADiskThatCannotBeWrittenPutsTheOtherBack) {
    poke(0x7400, disk_writer);
    paste_text("CALL &7400\r");
    frames(700);
    const std::vector<uint8_t> state = encode_state(true);
    // Drive A changes after the state was taken.
    poke(0x7401, {0x00});
    poke(0x7409, {0x05}); // sector 5
    paste_text("CALL &7400\r");
    frames(700);
    kill_disk(0);
    open_working_disk(0);
    const std::vector<uint8_t> disk0 = read_file("lynxdisk0");
    const std::vector<uint8_t> before = shown();
    const std::string outside = (work.path().parent_path() / "rudurar-state-outside").string();
    std::filesystem::remove("lynxdisk1");
    std::filesystem::create_symlink(outside, "lynxdisk1");
    std::string why;
    EXPECT_FALSE(decode_state(state.data(), state.size(), why));
    EXPECT_NE(why.find("the state's disk could not be put into the drive"), std::string::npos)
        << why;
    EXPECT_TRUE(read_file("lynxdisk0") == disk0) << "drive A's image did not come back";
    EXPECT_TRUE(shown() == before) << "the machine changed";
    EXPECT_FALSE(std::filesystem::exists(outside));
}

} // namespace

namespace {

// What a shorter load leaves on the tape past its own end plays too (for a
// moment before the tape has run out, and after winding on): it comes back
// with the state.
TEST_F(StateFile, TheTapePastTheEndOfWhatItHoldsComesBack) {
    set_t_mode(TAPE_WAV);
    tape_clear();
    ASSERT_GT(tape_deck.raw_buflen, 100000u);
    tape_deck.tape_end = 1000;
    for (uint32_t i = 0; i < 50000; ++i) tape_deck.raw_tape[i] = uint8_t(i * 7);
    tape_deck.raw_tape[70001] = 3; // one lone sample further on
    const std::vector<uint8_t> state = encode_state(true);
    tape_clear();
    std::string why;
    ASSERT_TRUE(decode_state(state.data(), state.size(), why)) << why;
    EXPECT_EQ(tape_deck.tape_end, 1000u);
    for (uint32_t i = 0; i < 50000; ++i) ASSERT_EQ(tape_deck.raw_tape[i], uint8_t(i * 7)) << i;
    EXPECT_EQ(tape_deck.raw_tape[70001], 3);
    EXPECT_EQ(tape_deck.raw_tape[70002], TAPE_SILENCE);
}

} // namespace
