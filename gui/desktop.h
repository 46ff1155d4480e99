// The desktop program: start-up in the machine's order, the loop that runs
// the Lynx in real time in its window, and shutdown.
#pragma once

// Everything up to the first pass: panel, ROM sets, display window,
// settings, sound, machine, caption. Ends the process (status 1) when the
// machine cannot start.
void desktop_start();

// Scanline passes until one frame has ended; the frame is then shown and
// the loop waits so that the machine keeps its speed.
void desktop_frame();

// Frames until the emulator is told to quit.
void desktop_run();

// Close everything down after the loop.
void desktop_shutdown();
