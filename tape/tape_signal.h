// The raw cassette signal. Not built yet: the motor and input bit are kept,
// playing and recording do nothing.
#pragma once

extern int raw_motor;      // 1 while the cassette motor runs (96K)
extern int tape_operation; // 0 idle, 1 playing, 2 recording
extern int tape_override;  // 2 forced play, 3 forced record
extern int tape_level;
extern int raw_threshold;

void start_tape_play();
void start_tape_record();
void update_tape();
void stop_tape();
