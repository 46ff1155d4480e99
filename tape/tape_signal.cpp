#include "tape/tape_signal.h"

int raw_motor = 0;
int tape_operation = 0;
int tape_override = 0;
int tape_level = 0;
int raw_threshold = 0;

void start_tape_play() {}
void start_tape_record() {}
void update_tape() {}
void stop_tape() {}
