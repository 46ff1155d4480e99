// The raw cassette signal: the motor, the input bit and the port map's tape
// paths. Playing and recording are not built yet, so the tape never moves
// and the input bit reads the silence of an empty tape.
#include "tape/tape_signal.h"

#include "core/ports.h"
#include "sound/sound.h"

int raw_motor = 0;
int tape_operation = 0;
int tape_override = 0;
int tape_level = 0;
int raw_threshold = 0x70;
uint32_t raw_position = 0;
int tape_spd_adjust = 0;

void start_tape_play() {}
void start_tape_record() {}
void update_tape() {}
void stop_tape() {}

void tape_port_read(uint16_t port) {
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
}

void tape_sound_port_written() {
    // The motor running with the tape idle: a write to the speaker starts a
    // recording.
    if (raw_motor == 1 && tape_operation == 0) start_tape_record();
    if (tape_operation == 2) update_tape();
}

void reset_tape_signal() {
    stop_tape();
    raw_motor = 0;
    tape_operation = 0;
    tape_level = 0;
}

// Stand-ins until the tape buffer exists: the state the buttons set, no
// samples to play, record or erase.
void rewind_raw() { raw_position = 0; }
void force_raw_auto() { tape_override = 0; }
void force_raw_stop() {
    tape_override = 1;
    tape_level = 0;
}
void force_raw_play() { tape_override = 2; }
void force_raw_rec() {
    tape_override = 3;
    tape_operation = 2;
}
void tape_clear() { raw_position = 0; }
void set_raw_thresh(int v) { raw_threshold = v; }
void set_tape_spd_adjust(int v) { tape_spd_adjust = v - 50; }
