// (being written)
#include "core/machine.h"
// Defines the machine's shared variables with their start values; the functions here return
// constants or do nothing, so calling them changes none of this state.
int mc_type = 0, hw_type = 0, emu_speed = 2;
const float emuspeeds[10] = {25, 50, 100, 200, 400, 800, 1000, 2000, 5000, 32000};
long emu_cycles_lineblank = 88, emu_cycles_scanline = 256, emu_cycles = 13000;
int run_emu = 1, ss_emu = 0, finish_emu = 0;
uint16_t scanline = 0;
uint8_t Line_Blank = 0;
uint32_t sound_cycles = 0;
int initialise_Lynx() { return 1; }
int set_machine(int) { return 1; }
int set_speed(int) { return 1; }
void start_emu() {}
void stop_emu() {}
void single_step_emu() {}
void reset_emu() {}
void quit_emu() {}
float get_velt_rev() { return 1.32f; }
int scanline_pass() { return 0; }
void frame_end() {}
void run_frame() {}
void start_machine() {}
