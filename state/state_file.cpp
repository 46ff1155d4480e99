// State files: the whole machine as RUDURAR's own binary file, and back.
// Every device's state is written field by field, little-endian, in a
// section of its own; a file is read into a machine_state apart from the
// machine, checked whole, and only then put into the machine. Left out
// (not machine state): the host's sound playback ring, the panel's and the
// window's settings, the debugger's breakpoints and goals, the tape monitor.
#include "state/state_file.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <memory>

#include "core/host.h"
#include "core/safe_file.h"
#include "core/speed.h"
#include "core/z80/z80.h"
#include "disk/disk_images.h"
#include "disk/drives.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/run_after_load.h"
#include "machine/romsets.h"
#include "memory/banks.h"
#include "memory/models.h"

namespace {

// ---- Writing ------------------------------------------------------------------

struct writer {
    std::vector<uint8_t> &out;
    // Where the open section's length field stands in `out`. There is one such place, so sections
    // cannot nest: each begin() needs its end() before the next begin().
    size_t section_start = 0;

    void u8(uint8_t v) { out.push_back(v); }
    // Low byte first: 0x1234 is written as 34 12. u32 and u64 are built from this one, so the
    // whole file has the same byte order on every host.
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void u64(uint64_t v) {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    void i8(int8_t v) { u8(uint8_t(v)); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void flag(bool v) { u8(v ? 1 : 0); }
    void bytes(const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + n);
    }
    // Writes the four tag bytes and a zero length, and remembers where the length is. The payload
    // follows directly, so its size need not be known beforehand.
    void begin(const char *tag) {
        bytes(tag, 4);
        section_start = out.size();
        u32(0); // the payload's length, filled in by end()
    }
    void end() {
        // The length counts the payload alone, without the tag and the length field's own 4 bytes.
        // Two u32 fields leave out.size() at section_start + 12, so n is 8.
        const size_t n = out.size() - section_start - 4;
        for (int i = 0; i < 4; ++i) out[section_start + size_t(i)] = uint8_t(n >> (8 * i));
    }
};

// ---- Reading -------------------------------------------------------------------

// One section's payload, read field by field; a read past its end marks it
// short (and reads 0), and done() says whether every byte was read exactly.
struct reader {
    // Points into the caller's bytes and owns nothing: the file's buffer has to outlive the reader
    // and whatever skip() hands out.
    const uint8_t *p;
    size_t n, at = 0;
    bool short_read = false;

    // Asks for k bytes without moving `at`; the callers move it after a true. So `at` never passes
    // n and n - at cannot wrap. Once short, the reader stays short, even for a later read that
    // would fit.
    bool take(size_t k) {
        if (short_read || n - at < k) {
            short_read = true;
            return false;
        }
        return true;
    }
    uint8_t u8() {
        if (!take(1)) return 0;
        return p[at++];
    }
    uint16_t u16() {
        // The low half is read in a statement of its own, because C++ does not fix which operand
        // of | is evaluated first, and the two reads have to happen in file order. u32 and u64 do
        // the same.
        const uint16_t lo = u8();
        return uint16_t(lo | (u8() << 8));
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
    uint64_t u64() {
        const uint64_t lo = u32();
        return lo | (uint64_t(u32()) << 32);
    }
    int8_t i8() { return int8_t(u8()); }
    int32_t i32() { return int32_t(u32()); }
    // On a short read nothing is copied and dst keeps what it held. The caller learns of it
    // through short_read or done().
    void bytes(void *dst, size_t k) {
        if (!take(k)) return;
        std::memcpy(dst, p + at, k);
        at += k;
    }
    // Hands out the next k bytes in place rather than copying them, which spares a second copy of
    // a tape or a disk image. Null when fewer than k are left.
    const uint8_t *skip(size_t k) {
        if (!take(k)) return nullptr;
        const uint8_t *r = p + at;
        at += k;
        return r;
    }
    // Also false when bytes are left over, so a section longer than its fields is refused just as
    // a shorter one is.
    bool done() const { return !short_read && at == n; }
};

// ---- The header ------------------------------------------------------------------

constexpr size_t HEADER_BYTES = 8 + 2 + 2 + 1 + 1 + 8;
constexpr size_t SECTION_HEAD = 8; // tag and length
// The longest tape a state may make.
constexpr uint32_t TAPE_BUFFER_MAX = 2 * TAPE_START_UNITS * TAPE_BUFFER_UNIT;

uint64_t rom_hash_of(const machine_state &s) {
    // sizeof takes in the whole array, so working_rom has to stay an array and not become a
    // pointer. encode_state puts this hash in the header, and decode_state compares it with the
    // running machine's.
    return fnv1a_64(s.memory.working_rom, sizeof s.memory.working_rom);
}

// What a machine type is called in a refusal: "a Lynx 96K (ROM set 1, 96K)".
std::string machine_words(int hw, int set) {
    // A type without a name still gets a readable text: type 9 would become "a machine of hardware
    // type 9". The numbers may come straight from a file's header.
    const char *name = model_of(hw).name;
    std::string s =
        std::string("a ") + (name ? name : "machine of hardware type " + std::to_string(hw));
    return s + " (ROM set " + std::to_string(set) + ", " + machine_type_label(set) + ")";
}

// The write handlers a page of the processor's write map can have: the
// memory models' (a write that lands in several banks or none), by number.
// A model given a handler of its own adds it here, at the end (the numbers
// are in the files).
constexpr uint8_t MAP_NONE = 0xFF;
// The index in this table is the number in the file, with 0 for a page that has no handler.
// Reordering the entries would give the pages of existing states the wrong handler.
const z80_write_handler write_handlers[] = {nullptr, Write_Mem48, Write_Mem96};
constexpr uint8_t HANDLER_COUNT = uint8_t(sizeof write_handlers / sizeof write_handlers[0]);

uint8_t handler_id(z80_write_handler h) {
    // A handler that is not in the table comes out as 0, the number for none, so a handler must be
    // listed above before states with it are saved.
    for (uint8_t i = 0; i < HANDLER_COUNT; ++i)
        if (write_handlers[i] == h) return i;
    return 0;
}

// ---- The sections -------------------------------------------------------------------

void put_cpu(writer &w, const machine_state &s) {
    z80_registers r;
    z80_state_registers(&s.cpu, &r);
    // The order of these lists is the file's format: get_cpu reads the same registers in the same
    // order, first the 16-bit ones, then the single bytes. A change here needs the same change
    // there.
    for (uint16_t v :
         {r.af, r.bc, r.de, r.hl, r.ix, r.iy, r.sp, r.pc, r.wz, r.af2, r.bc2, r.de2, r.hl2})
        w.u16(v);
    for (uint8_t v : {r.i, r.r, r.r7, r.iff1, r.iff2, r.im, r.halted, r.ei_delay, r.q, r.q_prev,
                      r.irq_line, r.irq_vector})
        w.u8(v);
    w.i32(r.pending_irq);
    w.u64(r.total_before);
    // The maps, each page as the bank it reaches (MAP_NONE: unmapped) and
    // the offset in it, then each page's write handler.
    z80_maps maps;
    // The maps hold host addresses, which mean nothing in another run of the program. They are
    // turned into a bank number and an offset, and get_cpu turns them back with bank_ptr.
    z80_state_maps(&s.cpu, &maps);
    for (uint8_t **map : {maps.fetch, maps.read, maps.write})
        for (int p = 0; p < 256; ++p) {
            int bank = MAP_NONE;
            size_t offset = 0;
            // Looks for the 64K bank the page's address lies in. A page at bank_ptr(1) + 0x8000
            // gives bank 1 and offset 0x8000, written as 01 00 80. A null page, or one in none of
            // the five banks, stays MAP_NONE with offset 0.
            for (int b = 0; b < 5 && map[p]; ++b) {
                const uint8_t *base = bank_ptr(b);
                if (map[p] >= base && map[p] < base + 65536) {
                    bank = b;
                    offset = size_t(map[p] - base);
                }
            }
            w.u8(uint8_t(bank));
            w.u16(uint16_t(offset));
        }
    // The handlers follow all three maps, one byte a page, so the map part of the section is 3 *
    // 256 * 3 + 256 = 2560 bytes.
    for (int p = 0; p < 256; ++p) w.u8(handler_id(maps.handler[p]));
}

// Reads everything first, in put_cpu's order, and checks as it goes; a bad value sets `bad` but
// does not stop the reading. When the section is too short the missing values read as 0, and
// decode_state reports the length instead.
bool get_cpu(reader &r, machine_state &s, std::string &bad) {
    z80_registers g;
    uint16_t *words[] = {&g.af, &g.bc, &g.de,  &g.hl,  &g.ix,  &g.iy, &g.sp,
                         &g.pc, &g.wz, &g.af2, &g.bc2, &g.de2, &g.hl2};
    for (uint16_t *v : words) *v = r.u16();
    uint8_t *bytes[] = {&g.i,      &g.r,        &g.r7, &g.iff1,   &g.iff2,     &g.im,
                        &g.halted, &g.ei_delay, &g.q,  &g.q_prev, &g.irq_line, &g.irq_vector};
    for (uint8_t *v : bytes) *v = r.u8();
    g.pending_irq = r.i32();
    g.total_before = r.u64();
    z80_maps maps;
    for (uint8_t **map : {maps.fetch, maps.read, maps.write})
        for (int p = 0; p < 256; ++p) {
            const uint8_t bank = r.u8();
            // Read even for an unmapped page, because put_cpu writes an offset for each page.
            // Skipping it would shift all the entries that follow.
            const uint16_t offset = r.u16();
            map[p] = nullptr;
            if (bank == MAP_NONE) continue;
            // A page is 256 bytes, so the highest offset that keeps it whole within its bank is
            // 65536 - 256 = 65280. One more and the processor would reach past the bank's end.
            if (bank > 4 || offset > 65536 - 256)
                bad = "a page of the processor's maps";
            else
                map[p] = bank_ptr(bank) + offset;
        }
    for (int p = 0; p < 256; ++p) {
        const uint8_t id = r.u8();
        // Checked before the number is used as an index. The handler is looked up in our own
        // table, so no address is ever taken from the file.
        if (id >= HANDLER_COUNT)
            bad = "a page's write handler";
        else
            maps.handler[p] = write_handlers[id];
    }
    // The maps go into the state only when every page and handler was good; otherwise some entries
    // of `maps` were never properly filled.
    if (bad.empty()) z80_state_set_maps(&s.cpu, maps);
    // The empty branch keeps an error found in the maps: without it, a register check further down
    // could replace the first reason by another.
    if (!bad.empty()) {
    } else if (g.r7 != 0 && g.r7 != 0x80)
        bad = "bit 7 of R";
    else if (g.iff1 > 1 || g.iff2 > 1)
        bad = "an interrupt flip-flop";
    else if (g.im > 2)
        bad = "the interrupt mode";
    else if (g.halted > 1 || g.ei_delay > 1 || g.irq_line > 1)
        bad = "the processor's interrupt state";
    else if (g.pending_irq < 0 || g.pending_irq > 100)
        bad = "the T-states of an interrupt taken";
    // Reached with bad registers too, but `s` is decode_state's own copy, which it drops when this
    // returns false.
    z80_state_set_registers(&s.cpu, g);
    return bad.empty();
}

// One place that ties the bank numbers 0 to 4 to the state's own arrays, for put_memory and
// get_memory. n is not checked. These are the copies in `s`, while bank_ptr, used for the maps,
// takes no state.
uint8_t *banks_of(machine_state &s, int n) {
    uint8_t *b[] = {s.memory.bank0, s.memory.bank1, s.memory.bank2, s.memory.bank3, s.memory.bank4};
    return b[n];
}

void put_memory(writer &w, const machine_state &s) {
    // The const_cast lets one banks_of serve both directions; the banks are just read here. Five
    // banks of 65536 bytes make a payload of 327680 bytes.
    for (int n = 0; n < 5; ++n) w.bytes(banks_of(const_cast<machine_state &>(s), n), 65536);
}

bool get_memory(reader &r, machine_state &s, std::string &) {
    // Any byte is valid memory, so there is nothing to refuse here. A section too short is noticed
    // by r.done() in decode_state.
    for (int n = 0; n < 5; ++n) r.bytes(banks_of(s, n), 65536);
    return true;
}

void put_latches(writer &w, const machine_state &s) {
    const latch_state &l = s.latches;
    for (uint8_t v :
         {l.bank_latch, l.video_latch, l.show_bank2, l.show_bank3, l.show_alt_green, l.line_blank})
        w.u8(v);
}

bool get_latches(reader &r, machine_state &s, std::string &bad) {
    latch_state &l = s.latches;
    l.bank_latch = r.u8();
    l.video_latch = r.u8();
    l.show_bank2 = r.u8();
    l.show_bank3 = r.u8();
    l.show_alt_green = r.u8();
    l.line_blank = r.u8();
    // The four display flags must be 0 or 1. The two latches before them may hold any byte and are
    // taken as they come.
    if (l.show_bank2 > 1 || l.show_bank3 > 1 || l.show_alt_green > 1 || l.line_blank > 1)
        bad = "a display flag of the latches";
    return bad.empty();
}

void put_ports(writer &w, const machine_state &s) {
    // The payload is as long as the array. If the array's size changes, the states already saved
    // no longer fit and are refused for their length.
    w.bytes(s.port_image.z80ports_in, sizeof s.port_image.z80ports_in);
}

bool get_ports(reader &r, machine_state &s, std::string &) {
    r.bytes(s.port_image.z80ports_in, sizeof s.port_image.z80ports_in);
    return true;
}

void put_crtc(writer &w, const machine_state &s) {
    w.bytes(s.crtc.reg, CRTC_REGISTER_COUNT);
    w.u32(s.crtc.address_reg);
}

bool get_crtc(reader &r, machine_state &s, std::string &bad) {
    r.bytes(s.crtc.reg, CRTC_REGISTER_COUNT);
    s.crtc.address_reg = r.u32();
    // The register is kept in 32 bits but selects with 8, so a larger value cannot come from a
    // state this program wrote and is refused.
    if (s.crtc.address_reg > 0xFF) bad = "the 6845's address register";
    return bad.empty();
}

void put_speaker(writer &w, const machine_state &s) {
    const auto &k = s.speaker;
    w.u8(k.enable);
    w.u8(k.sound_port);
    w.i8(k.sound_port_last);
    w.u32(k.sound_cycles);
    w.flag(k.sound_slice);
    w.u32(k.sound_slice_taken);
    w.u8(k.tape_level);
}

bool get_speaker(reader &r, machine_state &s, std::string &bad) {
    auto &k = s.speaker;
    k.enable = r.u8();
    k.sound_port = r.u8();
    k.sound_port_last = r.i8();
    k.sound_cycles = r.u32();
    // The byte is kept beside the bool it sets: as a bool, 2 would look like any true value, and
    // the check below could not refuse it. The other sections treat their flags the same way.
    const uint8_t slice = r.u8();
    k.sound_slice = slice != 0;
    k.sound_slice_taken = r.u32();
    k.tape_level = r.u8();
    if (k.enable > 1 || slice > 1) bad = "the speaker's state";
    return bad.empty();
}

void put_keyboard(writer &w, const machine_state &s) {
    w.u32(s.keyboard.reads);
    w.u32(s.keyboard.escape_reads);
}

bool get_keyboard(reader &r, machine_state &s, std::string &) {
    s.keyboard.reads = r.u32();
    s.keyboard.escape_reads = r.u32();
    return true;
}

void put_key_queue(writer &w, const machine_state &s) {
    const key_queue_state &q = s.key_queue;
    // The number of keys goes first because the four arrays below have that many entries. A
    // program with another number can then refuse the section instead of misreading it.
    w.u16(HOST_KEY_COUNT);
    w.u32(uint32_t(q.queue_count));
    for (int i = 0; i < q.queue_count; ++i) {
        // Walks the ring from its head, so the file holds the changes in queue order without the
        // head itself. With the head in the last slot and two changes queued, that slot is written
        // first and then slot 0.
        const key_change &c = q.queue[(q.queue_head + i) % KEY_QUEUE_SIZE];
        w.u8(c.kind);
        w.u8(c.key);
        w.u8(c.shift);
        w.u8(c.pos.row);
        w.u8(c.pos.bit);
    }
    w.bytes(q.queued_down, HOST_KEY_COUNT);
    w.bytes(q.held, HOST_KEY_COUNT);
    for (uint64_t t : q.pressed_at) w.u64(t);
    w.bytes(q.shown, HOST_KEY_COUNT);
    w.i32(q.held_count);
    w.flag(q.typed_down);
    w.u8(q.typed.pos.row);
    w.u8(q.typed.pos.bit);
    w.flag(q.typed.shift);
    w.u64(q.reading);
    w.flag(q.last_was_press);
    w.u64(q.last_read_at);
}

// The limits of the keyboard matrix, rows 0 to 9 and bits 0 to 7, for positions that come from a
// file.
bool valid_pos(key_pos p) { return p.row < 10 && p.bit < 8; }

bool get_key_queue(reader &r, machine_state &s, std::string &bad) {
    key_queue_state &q = s.key_queue;
    // With another number of keys every field after this would be read from the wrong place, so
    // the reading stops here instead of going on as it does after other errors.
    if (r.u16() != HOST_KEY_COUNT) {
        bad = "the number of keys";
        return false;
    }
    const uint32_t count = r.u32();
    // Has to come before the loop, which uses the count to index q.queue. A full queue, with
    // exactly KEY_QUEUE_SIZE changes, is allowed.
    if (count > uint32_t(KEY_QUEUE_SIZE)) {
        bad = "the number of key changes queued";
        return false;
    }
    // put_key_queue wrote the changes in order from the head, so they are laid out from slot 0,
    // wherever the head stood when the state was saved.
    q.queue_head = 0;
    q.queue_count = int(count);
    for (uint32_t i = 0; i < count && !r.short_read; ++i) {
        key_change &c = q.queue[i];
        const uint8_t kind = r.u8();
        c.kind = key_change_kind(kind);
        c.key = r.u8();
        c.shift = r.u8();
        c.pos.row = r.u8();
        c.pos.bit = r.u8();
        // Tests the raw byte `kind` rather than the converted value, and the key number against
        // the arrays' length, since a key number is an index.
        if (kind > CHAR_UP || c.key >= HOST_KEY_COUNT || c.shift > 1 || !valid_pos(c.pos))
            bad = "a queued key change";
    }
    r.bytes(q.queued_down, HOST_KEY_COUNT);
    r.bytes(q.held, HOST_KEY_COUNT);
    for (uint64_t &t : q.pressed_at) t = r.u64();
    r.bytes(q.shown, HOST_KEY_COUNT);
    q.held_count = r.i32();
    const uint8_t typed_down = r.u8();
    q.typed_down = typed_down != 0;
    q.typed.pos.row = r.u8();
    q.typed.pos.bit = r.u8();
    const uint8_t shift = r.u8();
    q.typed.shift = shift != 0;
    q.reading = r.u64();
    const uint8_t press = r.u8();
    q.last_was_press = press != 0;
    q.last_read_at = r.u64();
    // held_count repeats what the `held` flags say, so it is counted again here. With three flags
    // set, a file that says 2 is refused: the two must not drift apart in the running machine.
    int held = 0;
    for (int k = 0; k < HOST_KEY_COUNT; ++k) {
        if (q.queued_down[k] > 3 || q.held[k] > 1 || q.shown[k] > 1) bad = "a key's state";
        held += q.held[k] != 0;
    }
    if (q.held_count != held) bad = "the number of keys held";
    if (typed_down > 1 || shift > 1 || press > 1 || !valid_pos(q.typed.pos))
        bad = "the key being typed";
    return bad.empty();
}

void put_tape(writer &w, const machine_state &s) {
    const tape_deck_state &t = s.tape_deck;
    // The deck's fields without its samples: the pointer raw_tape is not written, and the samples
    // go into a media section of their own, if at all. get_tape reads the fields in this same
    // order.
    w.u32(t.raw_buflen);
    w.u32(t.raw_position);
    w.u32(t.raw_samples);
    w.u32(t.raw_sample_rate);
    w.u8(t.tape_pace);
    w.u32(t.raw_motor);
    w.u8(t.tape_operation);
    w.i32(t.tape_override);
    w.u8(t.tape_full);
    w.u32(t.tape_end);
    w.u8(t.tape_ran_out);
    w.u8(t.raw_threshold);
    w.u8(t.tape_auto_threshold);
    w.i32(t.tape_spd_adjust);
    w.u32(t.tape_spd);
    w.u32(t.last_poll_cycles);
    w.u64(t.rate_remainder);
    w.u64(t.anchor_cycles);
    w.u32(t.anchor_position);
    w.u8(t.held_level);
    w.i32(t.swing_high);
    w.i32(t.swing_low);
    w.u8(t.auto_bit);
    w.u8(t.hiss_bit);
    w.flag(t.swing_known);
}

bool get_tape(reader &r, machine_state &s, std::string &bad) {
    tape_deck_state &t = s.tape_deck;
    t.raw_buflen = r.u32();
    t.raw_position = r.u32();
    t.raw_samples = r.u32();
    t.raw_sample_rate = r.u32();
    t.tape_pace = r.u8();
    t.raw_motor = r.u32();
    t.tape_operation = r.u8();
    t.tape_override = r.i32();
    t.tape_full = r.u8();
    t.tape_end = r.u32();
    t.tape_ran_out = r.u8();
    t.raw_threshold = r.u8();
    t.tape_auto_threshold = r.u8();
    t.tape_spd_adjust = r.i32();
    t.tape_spd = r.u32();
    t.last_poll_cycles = r.u32();
    t.rate_remainder = r.u64();
    t.anchor_cycles = r.u64();
    t.anchor_position = r.u32();
    t.held_level = r.u8();
    t.swing_high = r.i32();
    t.swing_low = r.i32();
    t.auto_bit = r.u8();
    t.hiss_bit = r.u8();
    const uint8_t known = r.u8();
    t.swing_known = known != 0;
    // The positions are checked against the length in the state itself. When the state brings no
    // media, decode_state checks them once more against the tape really in the machine.
    const uint32_t len = t.raw_buflen;
    // An empty tape allows no position but 0, tested by OR-ing them together. Otherwise
    // raw_position must lie on a sample, while the other three may stand just past the last: with
    // len 1000, a raw_position of 1000 is refused but a tape_end of 1000 is not.
    if (len > TAPE_BUFFER_MAX)
        bad = "the tape's length";
    else if (len == 0 ? (t.raw_position | t.raw_samples | t.tape_end | t.anchor_position) != 0
                      : (t.raw_position >= len || t.raw_samples > len || t.tape_end > len ||
                         t.anchor_position > len))
        bad = "a position on the tape";
    else if (t.raw_sample_rate < TAPE_BASE_RATE) // (a WAV file's rate has no top)
        bad = "the tape's sample rate";
    else if (t.tape_pace > TAPE_PACE_POLLS || t.raw_motor > 1 ||
             t.tape_operation > TAPE_RECORDING || t.tape_override < TAPE_AUTO ||
             t.tape_override > TAPE_FORCED_RECORD || t.tape_full > 1 || t.tape_ran_out > 1 ||
             t.tape_auto_threshold > 1 || t.auto_bit > 1 || t.hiss_bit > 1 || known > 1)
        bad = "the tape deck's state";
    else if (t.tape_spd_adjust < -50 || t.tape_spd_adjust > 50)
        bad = "the tape's speed correction";
    else if (t.swing_high < 0 || t.swing_high > (255 << 8) || t.swing_low < 0 ||
             t.swing_low > (255 << 8))
        bad = "the tape's swing";
    return bad.empty();
}

void put_tap(writer &w, const machine_state &s) {
    w.u32(s.tap.tape_mode);
    w.i32(s.tap.file_id);
    w.bytes(s.tap.lbuffer, sizeof s.tap.lbuffer);
}

bool get_tap(reader &r, machine_state &s, std::string &bad) {
    s.tap.tape_mode = r.u32();
    s.tap.file_id = r.i32();
    r.bytes(s.tap.lbuffer, sizeof s.tap.lbuffer);
    // Only the tape type is limited. file_id and the bytes of lbuffer are taken as they are.
    if (s.tap.tape_mode >= TAPE_KIND_COUNT) bad = "the tape type";
    return bad.empty();
}

void put_fdc(writer &w, const machine_state &s) {
    const fdc_state &f = s.fdc;
    w.u8(f.options);
    w.i32(f.rom_enabled);
    w.i8(f.comreg);
    w.i8(f.statusreg);
    w.i8(f.trackreg[0]);
    w.i8(f.trackreg[1]);
    w.i8(f.sectreg);
    w.i8(f.datareg);
    w.i8(f.drive);
    w.i32(f.head);
    w.u8(f.motor);
    w.u8(f.precomp);
    w.u8(f.step125);
    w.i32(f.last_command);
    // The sector in progress is saved with its position below, so that a transfer caught halfway
    // goes on from the same byte after a load.
    w.bytes(f.sect_buf, DISK_SECTOR_SIZE);
    w.i32(f.sect_buf_ptr);
    w.u8(f.read_end_status);
    w.i32(f.track_buf_ptr);
    w.u8(f.drive_to_write);
    w.u8(f.head_to_write);
    w.u8(f.track_to_write);
    w.u8(f.sect_to_write);
    w.i8(f.step_direction);
}

bool get_fdc(reader &r, machine_state &s, std::string &bad) {
    fdc_state &f = s.fdc;
    f.options = r.u8();
    f.rom_enabled = r.i32();
    f.comreg = r.i8();
    f.statusreg = r.i8();
    f.trackreg[0] = r.i8();
    f.trackreg[1] = r.i8();
    f.sectreg = r.i8();
    f.datareg = r.i8();
    f.drive = r.i8();
    f.head = r.i32();
    f.motor = r.u8();
    f.precomp = r.u8();
    f.step125 = r.u8();
    f.last_command = r.i32();
    r.bytes(f.sect_buf, DISK_SECTOR_SIZE);
    f.sect_buf_ptr = r.i32();
    f.read_end_status = r.u8();
    f.track_buf_ptr = r.i32();
    f.drive_to_write = r.u8();
    f.head_to_write = r.u8();
    f.track_to_write = r.u8();
    f.sect_to_write = r.u8();
    f.step_direction = r.i8();
    // last_command is stored as 32 bits but must fit a signed byte, -128 to 127, and
    // step_direction must be exactly 1 or -1: 0 is refused as well.
    if (f.rom_enabled < 0 || f.rom_enabled > 1 || f.drive < 0 || f.drive > 3 || f.head < 0 ||
        f.head > 1 || f.motor > 1 || f.precomp > 1 || f.step125 > 1 || f.drive_to_write > 3 ||
        f.head_to_write > 1 || (f.step_direction != 1 && f.step_direction != -1) ||
        f.last_command < -128 || f.last_command > 127)
        bad = "the disk controller's state";
    else if (f.sect_buf_ptr < 0 || f.sect_buf_ptr > DISK_SECTOR_SIZE || f.track_buf_ptr < 0 ||
             f.track_buf_ptr > 65535)
        bad = "a position in the disk controller's buffer";
    // A head stands on one of the 80 tracks of the largest disk.
    else if (f.trackreg[0] < 0 || f.trackreg[0] > 79 || f.trackreg[1] < 0 || f.trackreg[1] > 79)
        bad = "a drive's head";
    return bad.empty();
}

void put_drives(writer &w, const machine_state &s) {
    // The types and the mode are narrowed to one byte each. get_drives accepts values up to
    // DRIVE_REAL, so a new type numbered above it needs that check changed too.
    for (int d = 0; d < DISK_DRIVES; ++d) w.u8(uint8_t(s.drives.drive_types[d]));
    w.u8(uint8_t(s.drives.disk_mode));
    w.u8(s.drives.disk_number);
}

bool get_drives(reader &r, machine_state &s, std::string &bad) {
    for (int d = 0; d < DISK_DRIVES; ++d) s.drives.drive_types[d] = r.u8();
    s.drives.disk_mode = r.u8();
    s.drives.disk_number = r.u8();
    for (int d = 0; d < DISK_DRIVES; ++d)
        if (s.drives.drive_types[d] > DRIVE_REAL) bad = "a drive's type";
    if (s.drives.disk_mode > DRIVE_REAL || s.drives.disk_number >= DISK_DRIVES)
        bad = "the disk choice";
    return bad.empty();
}

void put_renderer(writer &w, const machine_state &s) {
    w.bytes(s.renderer.frame_pixels, sizeof s.renderer.frame_pixels);
}

bool get_renderer(reader &r, machine_state &s, std::string &bad) {
    r.bytes(s.renderer.frame_pixels, sizeof s.renderer.frame_pixels);
    // One byte a pixel, each a colour from 0 to 7. The first bad one settles it, so the rest of
    // the picture is not looked at.
    for (uint8_t p : s.renderer.frame_pixels)
        if (p > 7) {
            bad = "a colour of the picture";
            break;
        }
    return bad.empty();
}

void put_speed(writer &w, const machine_state &s) { w.u8(uint8_t(s.speed.emu_speed)); }

bool get_speed(reader &r, machine_state &s, std::string &bad) {
    s.speed.emu_speed = r.u8();
    // SPEED_COUNT itself is already one too many: the valid speeds run from 0 to SPEED_COUNT - 1.
    if (s.speed.emu_speed >= SPEED_COUNT) bad = "the speed";
    return bad.empty();
}

void put_run(writer &w, const machine_state &s) {
    const machine_run_state &m = s.run;
    w.u8(uint8_t(m.mc_type));
    // The cycle counts are of type long, whose width differs between platforms, so they are
    // written as 32 bits. get_run accepts budgets up to 100000000, which fit.
    w.u32(uint32_t(m.emu_cycles_lineblank));
    w.u32(uint32_t(m.emu_cycles_scanline));
    w.u32(uint32_t(m.emu_cycles));
    w.u8(uint8_t(m.run_emu));
    w.u8(uint8_t(m.ss_emu));
    w.u16(m.scanline);
    w.u8(uint8_t(m.phase));
    w.u32(uint32_t(m.phase_done));
    w.u64(m.sound_clock);
    w.flag(m.keyboard_at_prompt);
    w.u32(m.reads_at_frame_end);
    w.u64(m.clock_at_frame_end);
}

bool get_run(reader &r, machine_state &s, std::string &bad) {
    machine_run_state &m = s.run;
    m.mc_type = r.u8();
    // The reads in a braced list are evaluated from left to right, so the three budgets come in
    // file order: line blank, scanline, frame slice. As arguments of a function call their order
    // would not be fixed.
    const uint32_t budgets[3] = {r.u32(), r.u32(), r.u32()};
    m.emu_cycles_lineblank = long(budgets[0]);
    m.emu_cycles_scanline = long(budgets[1]);
    m.emu_cycles = long(budgets[2]);
    m.run_emu = r.u8();
    m.ss_emu = r.u8();
    m.scanline = r.u16();
    const uint8_t phase = r.u8();
    m.phase = pass_phase(phase);
    const uint32_t done = r.u32();
    m.phase_done = long(done);
    m.sound_clock = r.u64();
    const uint8_t prompt = r.u8();
    m.keyboard_at_prompt = prompt != 0;
    m.reads_at_frame_end = r.u32();
    m.clock_at_frame_end = r.u64();
    // A budget of 0 is refused as well as a huge one, because a slice with no T-states would never
    // move the machine on.
    for (uint32_t b : budgets)
        if (b == 0 || b > 100000000) bad = "the T-states of a slice";
    if (m.run_emu > 1 || m.ss_emu > 1 || prompt > 1) bad = "the run flags";
    if (m.scanline > 1024) bad = "the scanline";
    // The slice in progress has run no more than its budget (and a slice
    // ends with its last instruction, which may pass the budget a little).
    const uint32_t budget = phase == PHASE_LINEBLANK                       ? budgets[0]
                            : phase == PHASE_HALF1 || phase == PHASE_HALF2 ? budgets[1] / 2
                                                                           : budgets[2];
    // The allowance is 64 T-states. With a scanline budget of 228, a half line has 114, so up to
    // 178 is accepted and 179 refused. A phase beyond the last one falls to budgets[2] above, but
    // is refused here whatever `done` is.
    if (phase > PHASE_FRAME_SLICE || done > budget + 64)
        bad = "where the machine stands in its frame";
    return bad.empty();
}

void put_run_after_load(writer &w, const machine_state &s) {
    const run_after_load_state &a = s.run_after_load;
    w.flag(a.active);
    w.flag(a.motor_seen);
    w.u16(a.length);
    w.i32(a.frames_left);
    w.u32(a.escapes);
}

bool get_run_after_load(reader &r, machine_state &s, std::string &bad) {
    run_after_load_state &a = s.run_after_load;
    // Read into bytes first, in file order, so that the check below can tell 1 from other non-zero
    // values.
    const uint8_t active = r.u8(), motor = r.u8();
    a.active = active != 0;
    a.motor_seen = motor != 0;
    a.length = r.u16();
    a.frames_left = r.i32();
    a.escapes = r.u32();
    // The frames the motor is waited for: never more than at the start.
    if (active > 1 || motor > 1 || a.frames_left < 0 || a.frames_left > 100000)
        bad = "the RUN waiting for a load";
    return bad.empty();
}

// ---- Media ------------------------------------------------------------------------------

// How many samples from the tape's start hold anything: up to the end of
// what it holds, and beyond that up to the last sample that is not blank
// tape (a load leaves what was on the tape past its own end).
uint32_t samples_held(const tape_deck_state &t) {
    // Works back from the buffer's end in three steps: single samples down to a multiple of 8,
    // then eight at a time, then singles again. With 1003 samples, tape_end 100 and the last sound
    // at index 900, n goes 1003, 1000, then in eights to 904, and ends at 901. A deck without a
    // buffer holds 0.
    if (!t.raw_tape) return 0;
    uint32_t n = t.raw_buflen;
    uint64_t blank;
    // Eight blank samples as one number. All its bytes are equal, so the comparison below does not
    // depend on the host's byte order.
    std::memset(&blank, TAPE_SILENCE, sizeof blank);
    while (n > t.tape_end && n % 8 != 0 && t.raw_tape[n - 1] == TAPE_SILENCE) --n;
    // The bound keeps the eight samples compared wholly beyond tape_end, so what the tape holds is
    // never cut off, even when its last part is silent.
    while (n >= t.tape_end + 8) {
        uint64_t word;
        std::memcpy(&word, t.raw_tape + n - 8, 8);
        if (word != blank) break;
        n -= 8;
    }
    while (n > t.tape_end && t.raw_tape[n - 1] == TAPE_SILENCE) --n;
    return n;
}

// The tape's samples from its start up to the last that holds anything.
void put_tape_samples(writer &w, const machine_state &s) {
    const tape_deck_state &t = s.tape_deck;
    const uint32_t n = samples_held(t);
    // The count stands before the samples because it may differ from both raw_buflen and tape_end.
    // get_tape_samples needs it to know how much to take, and an empty tape is just a 0.
    w.u32(n);
    if (n) w.bytes(t.raw_tape, n);
}

// Both drives: whether the state holds its working image, its tracks, the
// image.
void put_disks(writer &w, const std::vector<uint8_t> images[DISK_DRIVES]) {
    for (int d = 0; d < DISK_DRIVES; ++d) {
        // An empty vector stands for a drive without an image: a single 0 is written for it, and
        // neither tracks nor bytes follow.
        w.u8(images[d].empty() ? 0 : 1);
        if (images[d].empty()) continue;
        // No byte length is stored: get_disks derives it from the tracks, 80 for DISK_80_BYTES and
        // 40 for DISK_40_BYTES.
        w.u8(images[d].size() == DISK_80_BYTES ? 80 : 40);
        w.bytes(images[d].data(), images[d].size());
    }
}

// Where the media lie within the file's bytes. Nothing is copied or owned, so the pointers hold as
// long as the data given to decode_state. A null image means that the state has none for that
// drive.
struct media {
    const uint8_t *samples = nullptr;
    uint32_t sample_count = 0;
    const uint8_t *image[DISK_DRIVES] = {nullptr, nullptr};
    int tracks[DISK_DRIVES] = {0, 0};
};

bool get_tape_samples(reader &r, media &m, const machine_state &s, std::string &bad) {
    m.sample_count = r.u32();
    // Needs tape_end and raw_buflen from the state, so the TAPE section has to be read before. At
    // least everything up to tape_end must be there, and no more than the buffer will hold, since
    // the samples are copied into it later.
    if (m.sample_count < s.tape_deck.tape_end || m.sample_count > s.tape_deck.raw_buflen) {
        bad = "the number of the tape's samples";
        return false;
    }
    // Null if the section ends too soon. This still returns true then, and decode_state finds the
    // short read through done().
    m.samples = r.skip(m.sample_count);
    return true;
}

bool get_disks(reader &r, media &m, std::string &bad) {
    for (int d = 0; d < DISK_DRIVES && !r.short_read; ++d) {
        const uint8_t present = r.u8();
        if (present > 1) bad = "a drive's image";
        if (present != 1) continue;
        const uint8_t tracks = r.u8();
        // A section that ends just before this byte reads as 0 tracks and also lands here;
        // decode_state looks at short_read first and then reports the length, not the tracks.
        if (tracks != 40 && tracks != 80) {
            bad = "a disk's tracks";
            return false;
        }
        m.tracks[d] = tracks;
        m.image[d] = r.skip(tracks == 80 ? DISK_80_BYTES : DISK_40_BYTES);
    }
    return bad.empty();
}

// ---- The table of sections ---------------------------------------------------------------

struct section {
    // Four characters and the closing zero; just the four go into the file.
    char tag[5];
    // `put` and `get` must handle the same fields in the same order and widths, as nothing in the
    // payload names them. `get` returns false with a short phrase in its string when a value is
    // out of range.
    void (*put)(writer &, const machine_state &);
    bool (*get)(reader &, machine_state &, std::string &);
    const char *what; // for a refusal: "the <what> section"
};

// encode_state writes the sections in this order and decode_state reads them in it, though in the
// file they may stand in any order, as they are found by tag. Each has to be present exactly once,
// so a new entry here makes older states fail for lack of it.
const section sections[] = {
    {"CPU ", put_cpu, get_cpu, "processor"},
    {"MEM ", put_memory, get_memory, "memory"},
    {"LTCH", put_latches, get_latches, "latches"},
    {"PORT", put_ports, get_ports, "port image"},
    {"CRTC", put_crtc, get_crtc, "6845"},
    {"SPKR", put_speaker, get_speaker, "speaker"},
    {"KBD ", put_keyboard, get_keyboard, "keyboard"},
    {"KEYQ", put_key_queue, get_key_queue, "typing queue"},
    {"TAPE", put_tape, get_tape, "tape deck"},
    {"TAP ", put_tap, get_tap, "TAP tape"},
    {"FDC ", put_fdc, get_fdc, "disk controller"},
    {"DRV ", put_drives, get_drives, "drives"},
    {"RNDR", put_renderer, get_renderer, "picture"},
    {"SPED", put_speed, get_speed, "speed"},
    {"RUN ", put_run, get_run, "run state"},
    {"RALD", put_run_after_load, get_run_after_load, "run after load"},
};
constexpr int SECTION_COUNT = int(sizeof sections / sizeof sections[0]);
// These three are not in the table: the media sections depend on the header's flag and need more
// than a machine_state, and END holds the checksum of all that precedes it.
constexpr char TAG_SAMPLES[] = "TSMP", TAG_DISKS[] = "DISK", TAG_END[] = "END ";

uint32_t get32(const uint8_t *p) {
    // Put together byte by byte, so p may be unaligned and the host's byte order does not matter.
    // Each byte is widened before the shift, as a top byte of 0x80 or more would not fit a shifted
    // int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

std::string tag_text(const uint8_t *p) {
    std::string t;
    // A damaged tag can hold any bytes. Those that are not printable ASCII become '?', so that the
    // message can be shown.
    for (int i = 0; i < 4; ++i) t += (p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '?';
    return t;
}

} // namespace

// ---- Checksums ------------------------------------------------------------------------------

uint64_t fnv1a_64(const uint8_t *data, size_t size) {
    // The standard 64-bit FNV-1a: XOR with the byte first, then multiply, modulo 2^64. The results
    // are stored in state files, so another constant or order would make every existing state look
    // like one of another ROM set.
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
    return h;
}

uint32_t crc32_of(const uint8_t *data, size_t size) {
    // zlib's, which runs several bytes a step: a state is checked whole at
    // every save, load and rewind step.
    uLong c = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // zlib takes the length as a uInt, which may be narrower than size_t, so large data goes
        // in pieces of at most 2^30 bytes. The running value c carries over, and the result is the
        // same as in one go.
        const uInt n = uInt(std::min<size_t>(size, 1u << 30));
        c = crc32(c, data, n);
        data += n;
        size -= n;
    }
    return uint32_t(c);
}

// ---- Encoding ------------------------------------------------------------------------------

std::vector<uint8_t> encode_state(bool with_media) {
    // The machine_state is large (its banks, the key queue): on the heap.
    const auto s = std::make_unique<machine_state>();
    // Everything below works from this copy; apart from the disk images, which are read
    // separately, nothing more is asked of the machine.
    take_machine_state(*s);
    std::vector<uint8_t> out;
    out.reserve(800000 + (with_media ? s->tape_deck.tape_end + 2 * DISK_80_BYTES : 0));
    // (The tape's samples may run past tape_end: the vector grows.)
    writer w{out};
    // The header's layout, which decode_state reads by fixed offsets: magic at 0, version at 8,
    // flags at 10, hardware type at 12, ROM set at 13, ROM hash at 14 to 21. The sections start at
    // 22, which is HEADER_BYTES.
    w.bytes(STATE_MAGIC, 8);
    w.u16(STATE_FORMAT_VERSION);
    w.u16(with_media ? STATE_FLAG_MEDIA : 0);
    w.u8(uint8_t(s->hw_type));
    w.u8(uint8_t(s->run.mc_type));
    w.u64(rom_hash_of(*s));
    for (const section &sec : sections) {
        w.begin(sec.tag);
        sec.put(w, *s);
        w.end();
    }
    if (with_media) {
        w.begin(TAG_SAMPLES);
        put_tape_samples(w, *s);
        w.end();
        std::vector<uint8_t> images[DISK_DRIVES];
        // A drive whose image cannot be read gets an empty vector, which put_disks records as no
        // image, and the saving goes on. The explicit clear drops whatever a failed read may have
        // left.
        for (int d = 0; d < DISK_DRIVES; ++d)
            if (!read_working_image(d, &images[d])) images[d].clear();
        w.begin(TAG_DISKS);
        put_disks(w, images);
        w.end();
    }
    // Taken before begin() adds the END tag, so it covers every byte up to that tag and not the
    // END section itself. decode_state computes it over the same range.
    const uint32_t crc = crc32_of(out.data(), out.size());
    w.begin(TAG_END);
    w.u32(crc);
    w.end();
    return out;
}

bool is_state_file(const uint8_t *data, size_t size) {
    // The size is tested before the comparison, so data shorter than the magic, or null, is simply
    // not a state file.
    return data && size >= sizeof STATE_MAGIC &&
           std::memcmp(data, STATE_MAGIC, sizeof STATE_MAGIC) == 0;
}

// ---- Decoding ------------------------------------------------------------------------------

bool decode_state(const uint8_t *data, size_t size, std::string &why) {
    // The checks go from the outside in: magic, version, section lengths and checksum, then
    // machine and ROM set, then each field. The machine and its media are changed only after all
    // of them, so a refusal among them leaves everything as it was.
    if (!is_state_file(data, size)) {
        why = "it is not a RUDURAR state file";
        return false;
    }
    if (size < HEADER_BYTES) {
        why = "the state file is truncated (it ends within its header)";
        return false;
    }
    // Looked at before anything else in the file, because a newer format may lay out the rest
    // differently. That way the user is told of a newer version and not of damage.
    const uint16_t version = get16(data + 8);
    if (version > STATE_FORMAT_VERSION) {
        why = "the state file was made by a newer version of RUDURAR (format " +
              std::to_string(version) + "; this one reads format " +
              std::to_string(STATE_FORMAT_VERSION) + ")";
        return false;
    }
    if (version == 0) {
        why = "the state file is damaged (format version 0)";
        return false;
    }

    // The sections' frame: every length within the file, the last section
    // END with the CRC-32 of every byte before it.
    struct found {
        // An offset from the start of the data, not a pointer. `count` tells a missing section (0)
        // from a repeated one (2 or more); a repeated one overwrites the place of the first, but
        // is refused below before it is used.
        size_t at = 0, len = 0; // the payload
        int count = 0;
    };
    found by_section[SECTION_COUNT], samples, disks, end;
    size_t pos = HEADER_BYTES;
    bool ended = false;
    while (pos < size) {
        if (size - pos < SECTION_HEAD) {
            why = "the state file is truncated (it ends within a section's head)";
            return false;
        }
        const uint8_t *tag = data + pos;
        const size_t len = get32(data + pos + 4);
        // Written as a subtraction because pos + len could wrap where size_t has 32 bits. size -
        // pos is at least SECTION_HEAD after the check above, so this side cannot wrap.
        if (len > size - pos - SECTION_HEAD) {
            why =
                "the state file is truncated (its " + tag_text(tag) + " section runs past its end)";
            return false;
        }
        found *f = nullptr;
        for (int i = 0; i < SECTION_COUNT; ++i)
            if (std::memcmp(tag, sections[i].tag, 4) == 0) f = &by_section[i];
        if (std::memcmp(tag, TAG_SAMPLES, 4) == 0) f = &samples;
        if (std::memcmp(tag, TAG_DISKS, 4) == 0) f = &disks;
        if (std::memcmp(tag, TAG_END, 4) == 0) f = &end;
        if (!f) {
            why = "the state file is damaged (a section of unknown kind \"" + tag_text(tag) + "\")";
            return false;
        }
        f->at = pos + SECTION_HEAD;
        f->len = len;
        ++f->count;
        if (f == &end) {
            // A 4-byte payload that ends the file: with END's tag at pos, size must be pos + 12.
            // Anything appended after it is refused, since the checksum would not cover it.
            if (len != 4 || pos + SECTION_HEAD + 4 != size) {
                why = "the state file is damaged (its END section is not its last 4 bytes)";
                return false;
            }
            // `pos` is still at END's tag, so the sum runs over the header and all sections before
            // it, just as encode_state computed it.
            if (crc32_of(data, pos) != get32(data + f->at)) {
                why = "the state file is damaged (its checksum does not match its contents)";
                return false;
            }
            ended = true;
        }
        pos += SECTION_HEAD + len;
    }
    // Also reached by a file cut off exactly between two sections, where every length still fits.
    if (!ended) {
        why = "the state file is truncated (its END section is missing)";
        return false;
    }

    // Into a machine_state apart from the machine: what the file does not
    // hold (the maps, the ROM as built) stays the machine's own.
    const auto s = std::make_unique<machine_state>();
    take_machine_state(*s);
    // Remembered because get_run will overwrite s->run.mc_type with the value from the file.
    const int running_set = s->run.mc_type;

    // The header: flags, machine type, ROM set.
    const uint16_t flags = get16(data + 10);
    // A bit this program does not know may change the meaning of the rest, so it is refused and
    // not ignored.
    if (flags & ~STATE_FLAG_MEDIA) {
        why = "the state file is damaged (unknown flags in its header)";
        return false;
    }
    const bool with_media = flags & STATE_FLAG_MEDIA;
    const int state_hw = data[12], state_set = data[13];
    // A state is not carried over to another machine: both numbers must match the one running. The
    // message names both machines, so the user sees which to switch to.
    if (state_hw != s->hw_type || state_set != running_set) {
        why = "the state is one of " + machine_words(state_hw, state_set) +
              "; the machine running is " + machine_words(s->hw_type, running_set);
        return false;
    }
    uint64_t hash = 0;
    // Low byte first in the file, so the loop starts at the last byte, offset 21, and shifts its
    // way down to offset 14.
    for (int i = 7; i >= 0; --i) hash = hash << 8 | data[14 + i];
    if (hash != rom_hash_of(*s)) {
        why = "the state was made with another ROM set: its ROM images differ from those of "
              "the machine running";
        return false;
    }

    // Every section there once; the media with the flag, and only then.
    for (int i = 0; i < SECTION_COUNT; ++i)
        if (by_section[i].count != 1) {
            why = std::string("the state file is damaged (") +
                  (by_section[i].count ? "more than one " : "no ") + sections[i].what + " section)";
            return false;
        }
    // With the flag, two media sections with neither repeated means exactly one of each. Without
    // the flag there must be none.
    if (samples.count > 1 || disks.count > 1 || end.count != 1 ||
        (with_media ? samples.count + disks.count != 2 : samples.count + disks.count != 0)) {
        why = "the state file is damaged (its media sections do not match its header)";
        return false;
    }

    // Kept before the sections are read: get_tape puts the state's length over raw_buflen and
    // get_drives its types over the drives, while the machine's own values are still needed below.
    uint8_t *const current_tape = s->tape_deck.raw_tape;
    const uint32_t current_buflen = s->tape_deck.raw_buflen;
    const drive_state current_drives = s->drives;
    for (int i = 0; i < SECTION_COUNT; ++i) {
        reader r{data + by_section[i].at, by_section[i].len};
        std::string bad;
        const bool ok = sections[i].get(r, *s, bad);
        // A short read is left to the next check: the zeros it gives can fall out of range, and
        // the message would then blame a value that is not in the file.
        if (!ok && !r.short_read) {
            why = std::string("the state file is damaged (") + bad + " in its " + sections[i].what +
                  " section is out of range)";
            return false;
        }
        if (!r.done()) {
            why = std::string("the state file is damaged (its ") + sections[i].what +
                  " section has the wrong length)";
            return false;
        }
    }
    // The ROM set is in the file twice. The header's was compared with the running machine's
    // above, so comparing with running_set also holds the two against each other.
    if (s->run.mc_type != running_set) {
        why = "the state file is damaged (its run state names another ROM set than its header)";
        return false;
    }
    media m;
    if (with_media) {
        std::string bad;
        reader rs{data + samples.at, samples.len};
        reader rd{data + disks.at, disks.len};
        // The && stops at a tape that fails, so `bad` then speaks of the tape. A disk section not
        // read that way is not done() either, and the load is refused in any case.
        const bool ok = get_tape_samples(rs, m, *s, bad) && get_disks(rd, m, bad);
        if (!ok && !rs.short_read && !rd.short_read) {
            why = "the state file is damaged (" + bad + " is out of range)";
            return false;
        }
        if (!rs.done() || !rd.done()) {
            why = "the state file is damaged (a media section has the wrong length)";
            return false;
        }
    } else {
        // Without media the tape and the drives stay as they are: the
        // machine's place on the tape must lie on the tape it has.
        s->drives = current_drives;
        const tape_deck_state &t = s->tape_deck;
        // The rules of get_tape, now with the length of the tape in the machine. A state taken at
        // sample 4000 passed there with its own tape of 5000, but is refused here if the present
        // tape has 3000.
        if (current_buflen == 0
                ? (t.raw_position | t.raw_samples | t.tape_end | t.anchor_position) != 0
                : (t.raw_position >= current_buflen || t.raw_samples > current_buflen ||
                   t.tape_end > current_buflen || t.anchor_position > current_buflen)) {
            why = "the state's place on the tape lies beyond the end of the tape in the machine";
            return false;
        }
        // The length must describe the buffer that raw_tape points to, and without media that is
        // the machine's present one, not the one the state was saved with.
        s->tape_deck.raw_buflen = current_buflen;
    }

    // Everything checked: the media first (each can still fail: the disks
    // already written then get their old images back, and the machine
    // stays as it was), then the machine.
    if (with_media) {
        struct old_disk {
            // `written` marks a drive whose disk this load has replaced, `had` one whose old image
            // was read whole and has a valid size. undo_disks needs both to put an image back.
            bool written = false, had = false;
            std::vector<uint8_t> image;
            int type = DRIVE_RAW;
        } old[DISK_DRIVES];
        auto undo_disks = [&] {
            for (int d = 0; d < DISK_DRIVES; ++d) {
                if (!old[d].written || !old[d].had) continue;
                // A failure to put an old disk back is not reported: the caller already has the
                // error that led here and will show that.
                std::string ignored;
                write_working_image(d, old[d].image.data(),
                                    old[d].image.size() == DISK_80_BYTES ? 80 : 40, old[d].type,
                                    &ignored);
            }
        };
        for (int d = 0; d < DISK_DRIVES; ++d) {
            if (!m.image[d]) continue;
            // The file as it is (a write the controller reported done is
            // in it).
            old[d].image.resize(DISK_80_BYTES + 1);
            // The buffer has one byte more than the largest image, which leaves room to tell a
            // longer file from one of exactly DISK_80_BYTES.
            size_t size = 0;
            old[d].had = read_regular_file(working_disk_name(d), old[d].image.data(),
                                           old[d].image.size(), &size) == FILE_READ &&
                         (size == DISK_40_BYTES || size == DISK_80_BYTES);
            old[d].image.resize(size);
            old[d].type = current_drives.drive_types[d];
            int type = s->drives.drive_types[d];
            // What goes into the drive is the image from the state, not a disk in a real drive, so
            // it is put in as a raw one.
            if (type == DRIVE_REAL) type = DRIVE_RAW;
            // The disk already in the drive (a quick load of a moment
            // ago) is not written again.
            const size_t bytes = m.tracks[d] == 80 ? DISK_80_BYTES : DISK_40_BYTES;
            if (old[d].had && type == old[d].type && drive_is_open(d) &&
                disk_cylinders(d) == m.tracks[d] && old[d].image.size() == bytes &&
                std::memcmp(old[d].image.data(), m.image[d], bytes) == 0)
                continue;
            std::string bad;
            if (!write_working_image(d, m.image[d], m.tracks[d], type, &bad)) {
                undo_disks();
                why = "the state's disk could not be put into the drive: " + bad;
                return false;
            }
            // Set after the write has succeeded, so undo_disks goes back over the drives finished
            // before a failure.
            old[d].written = true;
        }
        // The buffer is resized just when its length differs, and after the disks, so a failure
        // here has to undo them.
        if (s->tape_deck.raw_buflen != current_buflen &&
            !set_raw_buffer_samples(s->tape_deck.raw_buflen)) {
            undo_disks();
            why = "there is not memory enough for the state's tape (" +
                  std::to_string(s->tape_deck.raw_buflen) + " samples)";
            return false;
        }
        // The drives without an image in the state keep their own type.
        for (int d = 0; d < DISK_DRIVES; ++d)
            if (!m.image[d]) s->drives.drive_types[d] = current_drives.drive_types[d];
        // Taken afresh from the machine's tape deck and not from current_tape, as the resizing may
        // have moved the buffer.
        uint8_t *tape = tape_deck.raw_tape;
        if (tape) {
            // Blanks the whole buffer first, because samples_held left the silent tail out of the
            // file. With 1003 samples of which 901 are stored, 901 to 1002 must become silence and
            // not keep the former tape's sound.
            std::memset(tape, TAPE_SILENCE, tape_deck.raw_buflen);
            if (m.sample_count) std::memcpy(tape, m.samples, m.sample_count);
        }
        s->tape_deck.raw_tape = tape;
    } else {
        s->tape_deck.raw_tape = current_tape;
    }
    // The last step, with nothing after it that can fail. raw_tape and raw_buflen in the state
    // must agree with the real buffer by now, on either path above.
    put_machine_state(*s);
    // Memory changed under the processor, not by it (the instruction
    // trace's rebuild knows by this).
    ++memory_host_writes;
    return true;
}

// ---- Files ------------------------------------------------------------------------------

int save_state_file(const char *path) {
    // With the media, unlike the rewind history's snapshots, so that the file can be loaded with
    // another tape or other disks in the machine.
    const std::vector<uint8_t> bytes = encode_state(true);
    std::string reason;
    switch (safe_write_bytes(path, bytes.data(), bytes.size(), &reason)) {
    case SAFE_WRITTEN:
        return 1;
    case SAFE_NOT_CREATED:
        gui_error((std::string(":( Cannot write the state file ") + path + ": " + reason).c_str());
        return 0;
    case SAFE_NOT_WRITTEN:
        break;
    }
    gui_error((std::string(":( Cannot write the state file ") + path + ": " + reason +
               " - any old file is kept")
                  .c_str());
    return 0;
}

int load_state_file(const char *path) {
    std::string reason;
    FILE *f = open_regular_file(path, "rb", &reason);
    if (!f) {
        gui_error((std::string(":( Cannot read the state file ") + path + ": " + reason).c_str());
        return 0;
    }
    // Known by its first bytes and its size before it is read whole.
    uint8_t magic[sizeof STATE_MAGIC];
    // A file shorter than the magic gives a smaller count, and is_state_file refuses it by that.
    // This also turns away a large wrong file after 8 bytes.
    const size_t got = std::fread(magic, 1, sizeof magic, f);
    struct stat st {};
    if (!is_state_file(magic, got)) {
        std::fclose(f);
        gui_error(
            (std::string(":( Cannot load the state ") + path + ": it is not a RUDURAR state file")
                .c_str());
        return 0;
    }
    // If fstat fails the size is unknown and the reading goes ahead; the loop below enforces the
    // same limit.
    if (fstat(fileno(f), &st) == 0 && uint64_t(st.st_size) > STATE_FILE_LIMIT) {
        std::fclose(f);
        gui_error((std::string(":( Cannot load the state ") + path +
                   ": it is not a RUDURAR state file (larger than any)")
                      .c_str());
        return 0;
    }
    // The magic has already been read from the file, so it goes in first and the loop carries on
    // behind it.
    std::vector<uint8_t> bytes(magic, magic + got);
    bool failed = false, too_big = false;
    try {
        uint8_t chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
            // Tested again before each piece is added, since the file may have grown since fstat
            // or its size may not have been known. Memory use stays within the limit.
            if (bytes.size() + n > STATE_FILE_LIMIT) {
                too_big = true;
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        // fread returns 0 at the end of the file and on an error alike; ferror tells a complete
        // file from one that broke off.
        failed = std::ferror(f) != 0;
    } catch (const std::bad_alloc &) {
        std::fclose(f);
        gui_error(":( Not memory enough to read the state file");
        return 0;
    }
    std::fclose(f);
    if (failed) {
        gui_error((std::string(":( Cannot read the state file ") + path).c_str());
        return 0;
    }
    if (too_big) {
        gui_error((std::string(":( Cannot load the state ") + path +
                   ": it is not a RUDURAR state file (larger than any)")
                      .c_str());
        return 0;
    }
    std::string why;
    if (!decode_state(bytes.data(), bytes.size(), why)) {
        gui_error((std::string(":( Cannot load the state ") + path + ": " + why).c_str());
        return 0;
    }
    return 1;
}
