// The I/O port map: which device an OUT reaches on each model, how an IN
// address is masked and answered, the tape input sample, the reset of the
// port images and the re-applying of stored latches.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/z80/z80.h"
#include "disk/disk_controller.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine_fixture.h"
#include "memory/banks.h"
#include "memory/models.h"
#include "sound/sound.h"
#include "tape/tape_signal.h"
#include "test_host.h"
#include "video/crtc.h"

namespace {

// Run a program placed at 0x0100 of the ROM bank until it halts.
void run_program(const std::vector<uint8_t> &code) {
    std::memcpy(memory.bank0 + 0x0100, code.data(), code.size());
    z80_set_reg(Z80_REG_PC, 0x0100);
    z80_set_halted(0);
    for (int i = 0; i < 100 && !z80_get_halted(); ++i) z80_emulate(1000);
    ASSERT_TRUE(z80_get_halted()) << "the program did not reach its HALT";
}

uint8_t reg_a() { return uint8_t(z80_get_reg(Z80_REG_AF) >> 8); }

// What a data read of A gives the CPU (LD A,(A); HALT).
uint8_t cpu_read(uint16_t A) {
    run_program({0x3A, uint8_t(A), uint8_t(A >> 8), 0x76});
    return reg_a();
}

// ---------------------------------------------------------------------------
// Reset and the bit helper.

TEST(ClearPorts, ResetsImagesLatchesAndDiskSwitches) {
    fresh_machine(2);
    outp(0x0082, 0x86); // 128K: read video RAM above the ROM
    outp(0x0080, 0x5A);
    outp(0x0058, 0x10);
    for (int i = 0; i < 65536; ++i) port_image.z80ports_in[i] = uint8_t(i * 13);
    memory.bank1[0x6000] = 0x11;
    memory.bank2[0x6000] = 0x22;

    clearports();
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(port_image.z80ports_in[i], 0xFF) << i;
    EXPECT_EQ(latches.bank_latch, 0);
    EXPECT_EQ(latches.video_latch, 0);
    EXPECT_EQ(fdc.options, 1);
    EXPECT_EQ(fdc.rom_enabled, 1);
    // The model's handlers are not called: the map is as the latches left it.
    EXPECT_EQ(cpu_read(0x6000), 0x22);
}

TEST(Bit, SetsAndClearsOneBit) {
    struct {
        uint8_t before, n, v, after;
    } const cases[] = {{0x00, 0, 1, 0x01}, {0x00, 7, 1, 0x80}, {0xFF, 0, 0, 0xFE}, {0xFF, 7, 0, 0x7F},
                       {0xA5, 1, 5, 0xA7}, {0xA5, 2, 0, 0xA1}, {0xA5, 5, 1, 0xA5}, {0xA5, 6, 0, 0xA5}};
    for (const auto &c : cases) {
        uint8_t x = c.before;
        bit(&x, c.n, c.v);
        EXPECT_EQ(x, c.after) << int(c.before) << " bit " << int(c.n) << " v " << int(c.v);
    }
}

// ---------------------------------------------------------------------------
// IN.

TEST(In, AddressMaskingAndKeyboardRows) {
    fresh_machine(0);
    reset_disk_stuff(); // the disk registers read 0
    for (int row = 0; row < 10; ++row) port_image.z80ports_in[0x0080 + 256 * row] = uint8_t(0x10 + row);
    // Entries that only an unmasked address reaches.
    port_image.z80ports_in[0x1080] = 0x21;
    port_image.z80ports_in[0x3080] = 0x34;
    port_image.z80ports_in[0x0054] = 0x56;
    port_image.z80ports_in[0x0050] = 0x12;
    struct {
        uint16_t port;
        uint8_t expected;
    } const cases[] = {
        {0x0080, 0x10}, {0x1080, 0x10}, {0x0180, 0x11}, {0x9180, 0x11}, {0xC980, 0x19},
        {0x0980, 0x19}, {0x0A80, 0xFF}, {0x0B80, 0xFF}, {0x0F80, 0xFF}, {0x1A80, 0xFF},
        {0x2080, 0xFF}, {0xF080, 0xFF}, {0x3080, 0x34}, {0x0054, 0x56}, {0x1054, 0x56},
        {0x0050, 0x00}, {0x1051, 0x00}, {0x2052, 0x00}, {0x0053, 0x00}, {0x0081, 0xFF},
    };
    for (const auto &c : cases) EXPECT_EQ(inp(c.port), c.expected) << std::hex << c.port;
}

TEST(In, ThroughTheCpu) {
    fresh_machine(0);
    port_image.z80ports_in[0x0080] = 0x7E;
    port_image.z80ports_in[0x0280] = 0xBD;
    // LD BC,0x1080; IN A,(C); HALT: bit 13 clear, so bit 12 is dropped.
    run_program({0x01, 0x80, 0x10, 0xED, 0x78, 0x76});
    EXPECT_EQ(reg_a(), 0x7E);
    // LD A,0x12; IN A,(0x80); HALT: port 0x1280 is row 2.
    run_program({0x3E, 0x12, 0xDB, 0x80, 0x76});
    EXPECT_EQ(reg_a(), 0xBD);
    // LD BC,0x2080; IN A,(C); HALT: bit 13 set, no row there.
    run_program({0x01, 0x80, 0x20, 0xED, 0x78, 0x76});
    EXPECT_EQ(reg_a(), 0xFF);
}

TEST(In, DiskRegistersOnEveryModel) {
    for (int hw : {0, 1, 2, 3}) {
        fresh_machine(hw);
        for (uint16_t p = 0x50; p <= 0x53; ++p) {
            port_image.z80ports_in[p] = 0x00;
            EXPECT_EQ(inp(p), disk_inp(p)) << hw << " port " << p;
        }
    }
}

struct TapeSampleCase {
    int motor;
    uint8_t speaker;
    int level, threshold;
    uint16_t port;
    uint8_t entry_before, entry_after; // z80ports_in[0x0080]
    uint8_t result;
};

TEST(In, TapeInputSample) {
    const TapeSampleCase cases[] = {
        {1, 0, 10, 5, 0x0080, 0xA5, 0xA4, 0xA4}, // level above threshold: bit 0 is 0
        {1, 0, 5, 5, 0x0080, 0xA4, 0xA5, 0xA5},  // not above: bit 0 is 1
        {1, 0, 10, 5, 0x1080, 0xFF, 0xFE, 0xFE}, // the masked address is port 0x80 too
        {1, 0, 10, 5, 0x2080, 0xFF, 0xFE, 0xFF}, // sampled, but 0x2080 reads no row
        {0, 0, 10, 5, 0x0080, 0xFF, 0xFF, 0xFF}, // motor off
        {1, 1, 10, 5, 0x0080, 0xFF, 0xFF, 0xFF}, // speaker on
        {1, 0, 10, 5, 0x0081, 0xFF, 0xFF, 0xFF}, // another port
    };
    for (const TapeSampleCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "motor " << c.motor << " speaker " << int(c.speaker) << " level "
                                          << c.level << " port 0x" << std::hex << c.port);
        fresh_machine(1);
        tape_deck.raw_motor = c.motor;
        speaker.enable = c.speaker;
        speaker.tape_level = c.level;
        tape_deck.raw_threshold = c.threshold;
        port_image.z80ports_in[0x0080] = c.entry_before;
        EXPECT_EQ(inp(c.port), c.result);
        EXPECT_EQ(port_image.z80ports_in[0x0080], c.entry_after);
    }
}

TEST(In, TapeSampledThroughTheLynxPorts) {
    // The 96K ROM way: motor on and speaker off through port 0x80, then
    // IN A,(0x80) sees the tape bit.
    fresh_machine(1);
    speaker.tape_level = 100;
    tape_deck.raw_threshold = 50;
    // LD A,0x02; OUT (0x80),A; LD A,0x00; IN A,(0x80); HALT
    run_program({0x3E, 0x02, 0xD3, 0x80, 0x3E, 0x00, 0xDB, 0x80, 0x76});
    EXPECT_EQ(tape_deck.raw_motor, 1u);
    EXPECT_EQ(speaker.enable, 0);
    EXPECT_EQ(reg_a(), 0xFE);
    speaker.tape_level = 0;
    run_program({0x3E, 0x00, 0xDB, 0x80, 0x76});
    EXPECT_EQ(reg_a(), 0xFF);
}

// ---------------------------------------------------------------------------
// OUT.

TEST(Out, Port80IsTheVideoLatchAndTheSpeaker) {
    for (int hw : {0, 1, 2, 3}) {
        SCOPED_TRACE(hw);
        fresh_machine(hw);
        outp(0x0080, 0x25);
        EXPECT_EQ(speaker.enable, 1);
        EXPECT_EQ(latches.video_latch, hw <= 2 ? 0x25 : 0x00);
        outp(0xFF80, 0x0A);
        EXPECT_EQ(speaker.enable, 0);
        EXPECT_EQ(latches.video_latch, hw <= 2 ? 0x0A : 0x00);
    }
}

TEST(Out, SpeakerAndMotorThroughTheCpu) {
    fresh_machine(1);
    // LD A,0x03; OUT (0x80),A; HALT: port 0x0380.
    run_program({0x3E, 0x03, 0xD3, 0x80, 0x76});
    EXPECT_EQ(latches.video_latch, 0x03);
    EXPECT_EQ(speaker.enable, 1);
    EXPECT_EQ(tape_deck.raw_motor, 1u);
}

TEST(Out, SoundPort) {
    for (int hw : {0, 1, 2, 3}) {
        fresh_machine(hw);
        outp(0x0084, 0x3F);
        EXPECT_EQ(speaker.sound_port, 0x3F) << hw;
        SoundEnable = 1;
        tape_deck.raw_motor = 1;
        outp(0xA584, 0x20);
        EXPECT_EQ(speaker.sound_port, 0x20) << hw;
        EXPECT_EQ(latches.bank_latch, 0);
        EXPECT_EQ(latches.video_latch, 0);
    }
}

TEST(Out, Crtc) {
    fresh_machine(0);
    outp(0x0086, 12);
    EXPECT_EQ(crtc.address_reg, 12u);
    outp(0x1287, 0x34);
    EXPECT_EQ(crtc.reg[12], 0x34);
    outp(0x0086, 17);
    outp(0x0087, 0x99);
    EXPECT_EQ(crtc.reg[17], 0x99);

    // A register the 6845 does not have: the write is lost.
    uint8_t before[18];
    std::memcpy(before, crtc.reg, sizeof before);
    for (uint8_t r : {uint8_t(18), uint8_t(31), uint8_t(255)}) {
        outp(0x0086, r);
        EXPECT_EQ(crtc.address_reg, r);
        outp(0x0087, 0x77);
        EXPECT_EQ(std::memcmp(before, crtc.reg, sizeof before), 0) << int(r);
    }
    crtc.address_reg = 0xFFFFFFFFu;
    outp(0x0087, 0x77);
    EXPECT_EQ(std::memcmp(before, crtc.reg, sizeof before), 0);
}

TEST(Out, DiskControlOnEveryModel) {
    for (int hw : {0, 1, 2, 3}) {
        SCOPED_TRACE(hw);
        fresh_machine(hw);
        outp(0x1258, 0x10);
        EXPECT_EQ(fdc.options, 0x10);
        outp(0x0059, 0x00);
        EXPECT_EQ(fdc.options, 0x10);
        outp(0x0058, 0x21);
        EXPECT_EQ(fdc.options, 0x21);
    }
}

TEST(Out, OtherPortsChangeNothing) {
    for (int hw : {0, 1, 2}) {
        SCOPED_TRACE(hw);
        fresh_machine(hw);
        for (uint16_t port : {uint16_t(0x0000), uint16_t(0x0081), uint16_t(0x0083), uint16_t(0x0085),
                              uint16_t(0x0093), uint16_t(0x00FF), uint16_t(0x1FFF)}) {
            outp(port, 0x5B);
            EXPECT_EQ(latches.bank_latch, 0) << port;
            EXPECT_EQ(latches.video_latch, 0) << port;
            EXPECT_EQ(speaker.enable, 0) << port;
            EXPECT_EQ(speaker.sound_port, 0) << port;
            EXPECT_EQ(crtc.address_reg, 0u) << port;
            EXPECT_EQ(fdc.options, 1) << port;
        }
    }
}

// ---------------------------------------------------------------------------
// Re-applying stored latches (after a snapshot).

TEST(UpdateLatches, ReappliesThroughTheModel) {
    fresh_machine(0);
    memory.bank2[0xC000] = 0x22;
    memory.bank3[0xC000] = 0x33;
    memory.bank2[0xA200] = 0x2A;
    latches.bank_latch = 0x40;
    latches.video_latch = 0x08;
    update_vid_bank_latches();
    EXPECT_EQ(latches.show_bank2, 1);
    EXPECT_EQ(latches.show_bank3, 0);
    EXPECT_EQ(cpu_read(0x4000), 0x22);
    // Bank latch first, video latch second: the video reads end up over the
    // ROM range too.
    EXPECT_EQ(cpu_read(0x0200), 0x2A);

    fresh_machine(1);
    latches.video_latch = 0x02;
    update_vid_bank_latches();
    EXPECT_EQ(tape_deck.raw_motor, 1u);

    fresh_machine(2);
    memory.bank2[0x6000] = 0x62;
    latches.bank_latch = 0x86;
    update_vid_bank_latches();
    EXPECT_EQ(cpu_read(0x6000), 0x62);
}

TEST(UpdateLatches, NothingWithoutAModel) {
    fresh_machine(0);
    memory.bank0[0x6000] = 0x60;
    memory.bank1[0x6000] = 0x61;
    hw_type = 3;
    latches.bank_latch = 0x40;
    latches.video_latch = 0x00;
    update_vid_bank_latches();
    EXPECT_EQ(latches.show_bank2, 0);
    EXPECT_EQ(latches.show_bank3, 0);
    EXPECT_EQ(cpu_read(0x6000), 0x60);
}

} // namespace
