// The Lynx's floppy-disk controller: a WD1793-style register set worked at
// the level of whole sectors, and the drive control latch on port 0x58.
// Commands complete as they are given; data moves through the 512-byte
// sector buffer, which the machine empties or fills through port 0x53/0x57.
// Not emulated: rotation, index pulses, interrupts, timing, verify, the
// chip's flag bits, CRC errors, read track.
#include "disk/disk_controller.h"

#include <cstring>
#include <string>

#include "core/host.h"
#include "disk/disk_images.h"

fdc_state fdc;

namespace {

// The data bytes a write-track command takes: one track as the machine
// lays it out, gaps and ID fields included.
constexpr int WRITE_TRACK_BYTES = 6040;
// What the sector buffer holds where no data has come.
constexpr uint8_t SECTOR_FILLER = 0xE5;
// Bytes a Read address command delivers: the six of the ID field and two
// more from the buffer.
constexpr int ID_FIELD_READ = 8;
// The ID field's sector length byte as this controller gives it.
constexpr uint8_t ID_LENGTH = 0xFF;

// The drive control bits of port 0x58.
enum : uint8_t {
    OPT_DRIVE = 0x03,
    OPT_SIDE = 0x04,
    OPT_MOTOR_OFF = 0x08,
    OPT_DISK_ROM_OFF = 0x10,
    OPT_PRECOMP_OFF = 0x40,
    OPT_STEP125 = 0x80,
};

// The status a positioning command leaves on a good track: head loaded,
// and the track 0 bit.
constexpr uint8_t ST_POSITIONED = DISK_ST_DRQ | DISK_ST_HEAD_LOADED;
constexpr uint8_t ST_TRANSFER = DISK_ST_BUSY | DISK_ST_DRQ;

// The command families, by the mask that picks each out of the command
// byte.
bool is_read_sector(int cmd) { return (cmd & 0xE0) == 0x80; }
bool is_write_sector(int cmd) { return (cmd & 0xE0) == 0xA0; }
bool is_read_address(int cmd) { return (cmd & 0xF8) == 0xC0; }
bool is_write_track(int cmd) { return (cmd & 0xF8) == 0xF0; }

void set_status(uint8_t s) { fdc.statusreg = int8_t(s); }
void or_status(uint8_t s) { fdc.statusreg = int8_t(uint8_t(fdc.statusreg) | s); }

void fill_sector_buffer() { std::memset(fdc.sect_buf, SECTOR_FILLER, sizeof fdc.sect_buf); }

// The status bits of a head that has arrived on `track`.
void report_position(int8_t track) {
    if (track == 0) or_status(DISK_ST_TRACK0);
    or_status(ST_POSITIONED);
}

// The highest track the selected drive's head can reach. A drive without a
// disk has no cylinders; its head stays at track 0.
int last_track() {
    const int cylinders = disk_cylinders(fdc.drive);
    return cylinders > 0 ? cylinders - 1 : 0;
}

// Seek, Step and Step in: a track at or beyond the drive's last cylinder
// (as an unsigned number) is held at the last one and reported as a seek
// error; otherwise the head has arrived.
void limit_check(int8_t &track) {
    const int cylinders = disk_cylinders(fdc.drive);
    if (uint8_t(track) >= cylinders) {
        track = int8_t(last_track());
        set_status(DISK_ST_SEEK_ERROR);
    } else {
        report_position(track);
    }
}

// Restore, Seek, Step, Step in and Step out on the selected drive's track
// register. Drives 2 and 3 have none: the head cannot be positioned there.
void position_head(int cmd) {
    if (!drive_exists(fdc.drive)) {
        set_status(DISK_ST_SEEK_ERROR);
        return;
    }
    int8_t &track = fdc.trackreg[fdc.drive];
    if ((cmd & 0xF0) == 0x00) { // Restore
        track = 0;
        report_position(track);
    } else if ((cmd & 0xF0) == 0x10) { // Seek to the data register's track
        track = fdc.datareg;
        limit_check(track);
    } else if ((cmd & 0xE0) == 0x20) { // Step the way of the last step
        track = int8_t(track + fdc.step_direction);
        if (track < 0) {
            track = 0;
            set_status(DISK_ST_SEEK_ERROR);
        } else {
            limit_check(track);
        }
    } else if ((cmd & 0xE0) == 0x40) { // Step in
        track = int8_t(track + 1);
        fdc.step_direction = 1;
        limit_check(track);
    } else { // Step out (0x60 to 0x7F): stops at track 0 without an error
        track = int8_t(track - 1);
        fdc.step_direction = -1;
        if (track < 0) track = 0;
        report_position(track);
    }
}

void read_sector() {
    fill_sector_buffer();
    fdc.sect_buf_ptr = 0;
    fdc.read_end_status = 0;
    if (disk_read_sector(fdc.drive, uint8_t(disk_selected_track()), fdc.head,
                         uint8_t(fdc.sectreg), fdc.sect_buf) != 0) {
        gui_error("VELT Disk Read (SECTOR) Error");
        fdc.read_end_status = DISK_ST_NOT_FOUND;
    }
    set_status(ST_TRANSFER);
    fdc.last_command = 0;
}

// Where a write command's data will go, fixed when the command is given.
void capture_write_target() {
    fdc.drive_to_write = uint8_t(fdc.drive);
    fdc.head_to_write = uint8_t(fdc.head);
    fdc.track_to_write = uint8_t(disk_selected_track());
    fdc.sect_to_write = uint8_t(fdc.sectreg);
}

void write_sector() {
    capture_write_target();
    fdc.sect_buf_ptr = 0;
    fill_sector_buffer();
    set_status(ST_TRANSFER);
}

// The ID field of the sector under the head: track, side, sector, length
// byte and two CRC bytes; the sector register moves on to the next sector.
void read_address() {
    fill_sector_buffer();
    const uint8_t id[] = {uint8_t(disk_selected_track()), uint8_t(fdc.head),
                          uint8_t(fdc.sectreg), ID_LENGTH, 0x00, 0x00};
    std::memcpy(fdc.sect_buf, id, sizeof id);
    fdc.sectreg = int8_t(fdc.sectreg + 1);
    fdc.sect_buf_ptr = 0;
    fdc.read_end_status = 0;
    set_status(ST_TRANSFER);
}

void write_track() {
    capture_write_target();
    fdc.track_buf_ptr = 0;
    set_status(ST_TRANSFER);
}

// Port 0x57 while a write is open: the data byte goes into the sector
// buffer, or is counted for a track; the last one commits the write, which
// leaves the status.
void take_data_byte(uint8_t value) {
    if (is_write_track(fdc.comreg)) {
        set_status(ST_TRANSFER);
        if (++fdc.track_buf_ptr >= WRITE_TRACK_BYTES) do_disk_updates();
    } else if (is_write_sector(fdc.comreg)) {
        set_status(ST_TRANSFER);
        if (fdc.sect_buf_ptr < DISK_SECTOR_SIZE) fdc.sect_buf[fdc.sect_buf_ptr++] = value;
        if (fdc.sect_buf_ptr >= DISK_SECTOR_SIZE) do_disk_updates();
    }
}

// Port 0x53 while a read sector or read address is open: the next byte of
// the buffer; after the last one the transfer ends and the next read starts
// over at the first byte.
uint8_t next_buffer_byte(int length) {
    if (fdc.sect_buf_ptr < 0 || fdc.sect_buf_ptr >= length) fdc.sect_buf_ptr = 0;
    const uint8_t b = fdc.sect_buf[fdc.sect_buf_ptr++];
    if (fdc.sect_buf_ptr >= length) {
        set_status(fdc.read_end_status);
        fdc.sect_buf_ptr = 0;
    }
    return b;
}

// Port 0x58: the drive control latch.
void set_options(uint8_t value) {
    fdc.options = value;
    fdc.drive = int8_t(value & OPT_DRIVE);
    fdc.head = (value & OPT_SIDE) ? 1 : 0;
    fdc.motor = (value & OPT_MOTOR_OFF) ? 0 : 1;
    fdc.rom_enabled = (value & OPT_DISK_ROM_OFF) ? 0 : 1;
    fdc.precomp = (value & OPT_PRECOMP_OFF) ? 0 : 1;
    fdc.step125 = (value & OPT_STEP125) ? 1 : 0;
}

// A write that failed: one alert, saying why when the drive took the data
// but could not store it.
void report_write_failure(const char *title, int error) {
    if (error == DISK_NOT_STORED)
        gui_error((std::string(title) + ": " + disk_store_failure()).c_str());
    else
        gui_error(title);
}

} // namespace

int8_t disk_selected_track() {
    return drive_exists(fdc.drive) ? fdc.trackreg[fdc.drive] : int8_t(0);
}

void do_disk_command() {
    const int cmd = fdc.comreg; // sign-extended, as fdc.last_command keeps it
    fdc.last_command = cmd;          // a write still pending is dropped
    const uint8_t c = uint8_t(cmd);
    if (c < 0x80) {
        position_head(c);
    } else if (is_read_sector(c)) {
        read_sector();
    } else if (is_write_sector(c)) {
        write_sector();
    } else if (is_read_address(c)) {
        read_address();
    } else if ((c & 0xF8) == 0xE0) {
        gui_error("DISKREAD TRACK - not implemented yet");
    } else if (is_write_track(c)) {
        write_track();
    } else if ((c & 0xF0) == 0xD0) { // Force interrupt
        set_status(DISK_ST_DRQ | DISK_ST_HEAD_LOADED);
        fdc.last_command = 0;
    }
    // 0xC8-0xCF, 0xE8-0xEF and 0xF8-0xFF do nothing.
}

void do_disk_updates() {
    if (fdc.last_command == 0) return;
    uint8_t status = 0;
    if (is_write_sector(fdc.last_command)) {
        const int e = disk_write_sector(fdc.drive_to_write, fdc.track_to_write,
                                        fdc.head_to_write, fdc.sect_to_write, fdc.sect_buf);
        if (e != 0) {
            report_write_failure("VELT Disk Write (SECTOR) Error", e);
            status = e == DISK_NOT_STORED ? DISK_ST_WRITE_FAULT : DISK_ST_NOT_FOUND;
        }
    } else if (is_write_track(fdc.last_command)) {
        // Ten 512-byte sectors numbered 1 to 10, filled with 0xE5, whatever
        // bytes the machine sent.
        const int e =
            disk_format_track(fdc.drive_to_write, fdc.track_to_write, fdc.head_to_write);
        if (e != 0) {
            report_write_failure("VELT Disk Write (TRACK) Error", e);
            status = DISK_ST_WRITE_FAULT;
        }
    } else {
        return;
    }
    fdc.last_command = 0;
    fdc.comreg = 0;
    set_status(status);
}

void disk_outp(uint16_t port, uint8_t value) {
    switch (port & 0xFF) {
    case 0x54:
        fdc.comreg = int8_t(value);
        do_disk_command();
        return; // the panel is refreshed by the next register write
    case 0x55:
        do_disk_updates();
        // Drives 2 and 3 have no track register to take it.
        if (drive_exists(fdc.drive)) {
            int8_t &track = fdc.trackreg[fdc.drive];
            track = int8_t(value);
            if (value >= disk_cylinders(fdc.drive)) track = int8_t(last_track());
        }
        fdc.track_buf_ptr = 0;
        break;
    case 0x56:
        do_disk_updates();
        fdc.sectreg = int8_t(value);
        fdc.sect_buf_ptr = 0;
        break;
    case 0x57:
        take_data_byte(value);
        fdc.datareg = int8_t(value);
        break;
    case 0x58:
        do_disk_updates();
        set_options(value);
        break;
    default: return;
    }
    host_changed(CHANGED_DISK);
}

uint8_t disk_inp(uint16_t port) {
    switch (port & 0xFF) {
    case 0x50: return uint8_t(fdc.statusreg);
    case 0x51: return uint8_t(disk_selected_track());
    case 0x52: return uint8_t(fdc.sectreg);
    case 0x53:
        if (is_read_sector(fdc.comreg)) return next_buffer_byte(DISK_SECTOR_SIZE);
        if (is_read_address(fdc.comreg)) return next_buffer_byte(ID_FIELD_READ);
        return uint8_t(fdc.datareg);
    default: return 0xFF;
    }
}

void reset_disk_stuff() {
    // Power-on, except that the latch reads 0 and the disk ROM bit stays as
    // it was; the sector buffer filled.
    const int rom_enabled = fdc.rom_enabled;
    fdc = fdc_state{};
    fdc.options = 0;
    fdc.rom_enabled = rom_enabled;
    fill_sector_buffer();
}

void reset_disk_latch() {
    fdc.options = 1;
    fdc.rom_enabled = 1;
}

void init_diskstuff() {
    reset_disk_stuff();
    for (int drive = 0; drive < DISK_DRIVES; ++drive) set_drive_type(drive, 40, DRIVE_RAW);
    fdc.drive = 0;
}
