// The raw cassette signal. Not built yet: the motor and the input bit are
// kept and the port map's tape paths are here, but playing and recording do
// nothing.
#pragma once

#include <cstdint>

extern int raw_motor;      // 1 while the cassette motor runs (96K)
extern int tape_operation; // 0 idle, 1 playing, 2 recording
extern int tape_override;  // 2 forced play, 3 forced record
extern int tape_level;
extern int raw_threshold;

void start_tape_play();
void start_tape_record();
void update_tape();
void stop_tape();

// The tape's side of the port map.
// An IN from any port: while the motor runs with the speaker off, a read of
// port 0x80 samples the tape into bit 0 of the keyboard row 0 image; a
// forced play or record moves the tape on every IN.
void tape_port_read(uint16_t port);
// An OUT to the sound port 0x84: with the motor running and the tape idle
// it starts a recording; while recording it moves the tape.
void tape_sound_port_written();

// A machine reset clears the video latch, which stops the motor and the
// tape. The tape's contents and the panel's tape settings stay.
void reset_tape_signal();
