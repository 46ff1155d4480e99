// What the emulation core asks of the program it runs in.
//
// The core never talks to a window system, a toolkit or an audio device
// itself. Wherever the machine has to reach the host (an alert, the panel,
// the host keyboard, the picture on screen, ending the process) it calls one
// of these functions. The desktop program, the headless runner and the tests
// each provide all of them.
#pragma once

#include <cstdint>

// A failure the user must see: shown verbatim (a modal alert on the desktop,
// standard error in the headless runner). Returns when it has been shown.
void gui_error(const char *text);

// Take at most one pending host event off the queue and act on it: a
// resized display window, a host key pressed or released (key_event,
// core/key_queue.h; the host's auto-repeat is not passed on), text typed
// (text_event); everything else is dropped. Called once per scanline pass.
void host_poll_event();

// Let the host collect its pending input events from the window system,
// for host_poll_event to hand on. Called once per frame, at the keyboard scan.
void host_collect_input();

// Give the display window a surface of w x h host pixels; flags are
// VIDEO_RESIZABLE and VIDEO_FULLSCREEN (video/display.h). Returns 1, or 0
// when the host cannot, leaving the window as it was.
int host_set_video_mode(int w, int h, int flags);

// Frame end, between the keyboard scan and the frame interrupt: refresh the
// open debugging views and let the panel run its pending callbacks (not in
// full-screen mode).
void host_frame_views();

// The renderer has finished rows first..first+count-1 of the unscaled
// 512 x 512 picture (video/crtc.h); show them.
void host_update_rows(int first, int count);

// The scaled 512 x 256 frame image is complete; scale it to the window.
void host_present_frame();

// Show the machine type and speed index in the panel's choices.
void update_gui_mtype(int mc);
void update_gui_speed(int speed);
// Show the display mode in the panel's display choice.
void update_gui_display(int mode);
// Show or hide a debugging view's window and tick or untick its check
// button (view: enum panel_view, core/views.h).
void host_show_view(int view, int shown);
// Tick (on not 0) or untick the panel's Sound check button.
void update_gui_sound(int on);
// The memory map window shows bank `bank`: its title becomes "Bank <bank>".
void update_gui_memmap_bank(int bank);
// Show the memory scanner's bank number in its window.
void update_gui_memscan_bank(int bank);
// Show the keyboard mode (enum key_mode_kind, core/keyboard.h) in the
// panel's choice.
void update_gui_key_mode(int mode);

// The tape moved or changed state: refresh the panel's tape transport texts
// (counter, motor, override colour, position slider).
void update_tape_gui();
// A disk controller register or drive setting changed: refresh the panel's
// disk status block.
void update_disk_gui();

// End the process with this exit status (a machine that cannot start,
// the F12 key). Does not return.
[[noreturn]] void host_exit(int status);
