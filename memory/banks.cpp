// The five memory banks, the latch values and display flags, and the
// model-independent memory services: installing the model's map, the
// 256-byte memory scan and the bank dump files.
#include "memory/banks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/host.h"
#include "core/safe_file.h"

memory_state memory;

latch_state latches;

uint8_t *bank_ptr(int n) {
    switch (n) {
    case 0: return memory.bank0;
    case 1: return memory.bank1;
    case 2: return memory.bank2;
    case 3: return memory.bank3;
    case 4: return memory.bank4;
    default: return nullptr;
    }
}

uint32_t memory_host_writes = 0;

void host_write_word(uint8_t *bank, uint16_t address, uint16_t value) {
    const uint8_t lo = uint8_t(value), hi = uint8_t(value >> 8);
    uint8_t &a = bank[address], &b = bank[uint16_t(address + 1)];
    if (a == lo && b == hi) return;
    ++memory_host_writes;
    a = lo;
    b = hi;
}

int poke_bank(int n, uint16_t address, uint8_t value) {
    uint8_t *bank = bank_ptr(n);
    if (!bank) return 0;
    ++memory_host_writes;
    bank[address] = value;
    return 1;
}

void install_rom(const uint8_t *image) {
    ++memory_host_writes;
    std::memcpy(memory.working_rom, image, sizeof memory.working_rom);
    std::memcpy(memory.bank0, image, sizeof memory.working_rom);
}

void reset_banks() {
    ++memory_host_writes;
    for (int b = 0; b < 5; ++b) std::memset(bank_ptr(b), 0xFF, 65536);
}

void reset_latches() { latches = latch_state{}; }

void get_memscan(int b_no, int m_start, char *mscan) {
    const uint8_t *bank = bank_ptr(b_no);
    if (!bank) return;
    const unsigned start = unsigned(m_start) & 0xFFFF;
    for (unsigned f = 0; f < 256; ++f) mscan[f] = char(bank[(start + f) & 0xFFFF]);
}

int save_memdump() {
    static const char *const names[4] = {"mem0.dmp", "mem1.dmp", "mem2.dmp", "mem3.dmp"};
    // Each file whole or not at all (an old dump kept); one that cannot be
    // written is reported, and the others are still written.
    std::string failed;
    for (int n = 0; n < 4; ++n) {
        std::string why;
        // Files of fixed names in the working folder: a link of that name
        // leading out of it is replaced, never written through.
        if (safe_write_bytes(names[n], bank_ptr(n), 65536, &why, SAFE_STAY_IN_FOLDER) !=
            SAFE_WRITTEN)
            failed += std::string(failed.empty() ? "" : "\n") + ":( Couldn't write the memory dump " +
                      names[n] + ": " + why;
    }
    if (!failed.empty()) gui_error(failed.c_str());
    return failed.empty();
}
