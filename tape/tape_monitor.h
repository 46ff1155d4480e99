// The tape monitor picture: a trace of the raw tape signal just behind the
// tape position, with the level at which the tape input switches drawn as a
// dotted line, so that the threshold can be set by eye. The picture is built
// here, without any toolkit; the desktop draws it in its "Tape Monitor"
// window and the headless runner writes it as a PNG. Only the picture: no
// scaling, no colours, no history beyond the last 256 samples.
#pragma once

#include <cstdint>

constexpr int MONITOR_WIDTH = 256, MONITOR_HEIGHT = 128;

// The picture, row after row, one grey byte per pixel (0 black, 255 white):
// the pixel at row r, column i is byte r * MONITOR_WIDTH + i.
extern uint8_t monitor_pic[MONITOR_WIDTH * MONITOR_HEIGHT];

// The row on which a sample level v (0 to 255) is drawn: 64 + (128 - v) / 4,
// cut toward zero, so level 0 lies on row 96, 255 on row 33, and higher
// levels higher up.
int monitor_row(int v);

// Build the picture into `pic` (MONITOR_WIDTH x MONITOR_HEIGHT bytes) from
// the `length` samples of `tape`: column i shows the sample at
// position - 256 + i (the newest on the right), or level 0 for every column
// while the position is below 256 (and for a sample past `length`, or no
// tape at all). Each sample is a white pixel on its row, with a bar down to
// just above the threshold when it lies above it; the threshold is a dotted
// line, lit in the even columns.
void build_monitor_pic(uint8_t *pic, const uint8_t *tape, uint32_t length, uint32_t position,
                       uint8_t threshold);

// monitor_pic from the tape itself: raw_tape, raw_position, raw_threshold.
void make_monitor_pic();
