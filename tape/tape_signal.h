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
extern uint32_t raw_position; // index of the next sample to play or record
extern int tape_spd_adjust;   // added to the sample interval, -50 to 50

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

// The panel's transport controls.
void rewind_raw();             // "<<": back to the start
void force_raw_auto();         // "auto": the motor decides
void force_raw_stop();         // "II": paused, input level low
void force_raw_play();         // ">": plays without the motor
void force_raw_rec();          // "R": records without the motor
void tape_clear();             // "Erase": blank tape, rewound
void set_raw_thresh(int v);    // "Threshold" slider, 8 to 248
void set_tape_spd_adjust(int v); // "Speed Adj." slider, 0 to 100 (50 = none)
