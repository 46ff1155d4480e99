// The tape monitor picture: where each sample level lies, the trace of the
// 256 samples before the tape position (newest on the right), the bars of
// samples above the threshold and the dotted threshold line; the picture
// built from the tape itself; and the runner's --tape-monitor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_runner.h"
#include "png_reader.h"
#include "tape/tape_monitor.h"
#include "tape/tape_signal.h"
#include "work_dir.h"

namespace {

using picture = std::vector<uint8_t>;

picture build(const std::vector<uint8_t> &tape, uint32_t position, uint8_t threshold) {
    picture pic(size_t(MONITOR_WIDTH) * MONITOR_HEIGHT, 0x55); // not what it should leave
    build_monitor_pic(pic.data(), tape.empty() ? nullptr : tape.data(), uint32_t(tape.size()),
                      position, threshold);
    return pic;
}

// The rows lit in column `i`, top to bottom.
std::vector<int> lit_rows(const picture &pic, int i) {
    std::vector<int> rows;
    for (int r = 0; r < MONITOR_HEIGHT; ++r) {
        const uint8_t p = pic[size_t(r) * MONITOR_WIDTH + i];
        EXPECT_TRUE(p == 0 || p == 255) << "pixel " << int(p) << " at " << i << "," << r;
        if (p) rows.push_back(r);
    }
    return rows;
}

std::vector<int> span(int from, int to) {
    std::vector<int> rows;
    for (int r = from; r <= to; ++r) rows.push_back(r);
    return rows;
}

// Rows `rows` with `extra` added in order (when not there yet).
std::vector<int> with(std::vector<int> rows, int extra) {
    for (auto it = rows.begin();; ++it) {
        if (it == rows.end() || *it > extra) {
            rows.insert(it, extra);
            break;
        }
        if (*it == extra) break;
    }
    return rows;
}

} // namespace

TEST(TapeMonitor, RowOfALevelIsCutTowardZero) {
    struct row_case {
        int v, row;
    };
    // 131 and 125 lie within a quarter of the middle on either side: both
    // on row 64 (a rounding down would put 131 on 63).
    for (const row_case c : {row_case{0, 96}, {255, 33}, {128, 64}, {131, 64}, {132, 63},
                             {125, 64}, {124, 65}, {0x70, 68}, {8, 94}, {248, 34}})
        EXPECT_EQ(monitor_row(c.v), c.row) << "level " << c.v;
}

TEST(TapeMonitor, PictureCases) {
    struct picture_case {
        const char *what;
        uint8_t sample;     // every sample of the tape
        uint8_t threshold;
        std::vector<int> even, odd; // rows lit in even and odd columns
    };
    const picture_case cases[] = {
        // Threshold 0x70 on row 68.
        {"full level: a bar from row 33 down to just above the threshold", 255, 0x70,
         span(33, 68), span(33, 67)},
        {"equal to the threshold: one pixel, no bar", 0x70, 0x70, {68}, {68}},
        {"one above the threshold: its own row, just above the line", 0x71, 0x70, {67, 68}, {67}},
        {"below the threshold: the sample and the dots apart", 0x20, 0x70, {68, 88}, {88}},
        {"quiet middle level", 128, 0x70, span(64, 68), span(64, 67)},
        {"threshold at the slider's top", 255, 248, {33, 34}, {33, 34}},
        {"threshold at the slider's bottom", 8, 8, {94}, {94}},
    };
    for (const picture_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> tape(1000, c.sample);
        const picture pic = build(tape, 600, c.threshold);
        for (int i : {0, 1, 2, 101, 254, 255})
            EXPECT_EQ(lit_rows(pic, i), i % 2 ? c.odd : c.even) << "column " << i;
    }
}

TEST(TapeMonitor, BelowPosition256TheTraceIsFlatOnRow96) {
    const std::vector<uint8_t> tape(1000, 255);
    for (uint32_t position : {0u, 1u, 255u}) {
        const picture pic = build(tape, position, 0x70);
        const std::vector<int> odd{96}, even{68, 96};
        for (int i = 0; i < MONITOR_WIDTH; ++i)
            ASSERT_EQ(lit_rows(pic, i), i % 2 ? odd : even)
                << "position " << position << " column " << i;
    }
    // No tape buffer at all: the same flat line.
    const picture none = build({}, 5000, 0x70);
    EXPECT_EQ(none, build(tape, 0, 0x70));
    // From 256 on, the samples show.
    EXPECT_EQ(lit_rows(build(tape, 256, 0x70), 0), span(33, 68));
}

TEST(TapeMonitor, ColumnsAreTheSamplesBeforeThePositionNewestOnTheRight) {
    // Each sample's level tells its index: 0 at index 0, rising by 1.
    std::vector<uint8_t> tape(2000);
    for (size_t k = 0; k < tape.size(); ++k) tape[k] = uint8_t(k);
    // Threshold 255: no bars, only the sample's own row (and the dots on
    // row 33 in even columns).
    const uint32_t position = 1000; // columns show indices 744 ... 999
    const picture pic = build(tape, position, 255);
    for (int i = 0; i < MONITOR_WIDTH; ++i) {
        const int level = int(uint8_t(position - 256 + uint32_t(i)));
        std::vector<int> want{monitor_row(level)};
        if (i % 2 == 0) want = with(want, 33);
        ASSERT_EQ(lit_rows(pic, i), want) << "column " << i;
    }
    // The last sample of the buffer in the last column: nothing past it read.
    const picture at_end = build(tape, 2000, 255);
    EXPECT_EQ(lit_rows(at_end, 255), std::vector<int>{monitor_row(uint8_t(1999))});
}

TEST(TapeMonitor, MadeFromTheTapeItself) {
    ASSERT_EQ(set_raw_buffer_samples(4096), 1);
    for (uint32_t k = 0; k < 4096; ++k) tape_deck.raw_tape[k] = uint8_t(k * 7);
    set_raw_thresh(0x90); // by hand: the monitor draws the threshold in use
    const std::vector<uint8_t> tape(tape_deck.raw_tape, tape_deck.raw_tape + 4096);
    for (uint32_t position : {3000u, 4095u, 100u}) {
        tape_deck.raw_position = position;
        make_monitor_pic();
        EXPECT_EQ(picture(monitor_pic, monitor_pic + sizeof monitor_pic),
                  build(tape, position, 0x90));
    }
    EXPECT_EQ(std::vector<uint8_t>(tape_deck.raw_tape, tape_deck.raw_tape + 4096), tape)
        << "the tape is only read";
    tape_deck.raw_threshold = 0x70;
    set_tape_auto_threshold(1);
    tape_deck.raw_position = 0;
}

namespace {

class TapeMonitorRunner : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_48K_ROMS();
        copy_48k_roms();
    }
    TempWorkDir work;
};

// The picture of a PNG the runner wrote: a 256 x 128 8-bit grey picture.
picture runner_picture(const std::string &name) {
    png_picture png;
    if (!read_png(name, png)) return {};
    EXPECT_EQ(png.width, MONITOR_WIDTH);
    EXPECT_EQ(png.height, MONITOR_HEIGHT);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_GRAY);
    return png.pixels;
}

} // namespace

// --tape-monitor writes the builder's picture of the tape as it stands:
// here a RAW file loaded (the counter then at its end) with the automatic
// threshold, which lies at the middle level before anything has played,
// then with the threshold set by hand, and after a rewind the flat line.
TEST_F(TapeMonitorRunner, WritesThePictureOfTheTapeAsItStands) {
    std::vector<uint8_t> samples(3000);
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = uint8_t(k * 37 % 251);
    write_file("T.RAW", samples);
    const run_result r = run({"--tape-type", "3", "--load-tape", "T.RAW", "--tape-monitor",
                              "end.png", "--tape-threshold", "0x90", "--tape-monitor",
                              "threshold.png", "--tape", "rewind", "--tape-monitor", "start.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runner_picture("end.png"), build(samples, 3000, 0x80));
    EXPECT_EQ(runner_picture("threshold.png"), build(samples, 3000, 0x90));
    EXPECT_EQ(runner_picture("start.png"), build(samples, 0, 0x90));
    EXPECT_NE(runner_picture("end.png"), runner_picture("threshold.png"));
}

// A picture that cannot be written: exit status 1 with the reason, no file.
TEST_F(TapeMonitorRunner, UnwritablePictureFailsAndLeavesNoFile) {
    write_file("plain", {1, 2, 3});
    const run_result r = run({"--tape-monitor", "plain/monitor.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(":( Couldn't write the PNG file plain/monitor.png"), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file("plain"), (std::vector<uint8_t>{1, 2, 3}));
}
