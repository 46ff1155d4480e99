// The status window's debugger operated as a person operates it: clicks
// sent with xdotool at the places where the layout puts its controls, and
// text typed into its entries, on the real 48K ROM at its BASIC prompt,
// whose keyboard routine (09D6: cpl, and $3f, or a ...) runs hundreds of
// times a frame. The desktop program runs in the test process, so that what
// a click did to the machine can be read back. Runs under xvfb-run
// (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cctype>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "debug/symbols.h"
#include "desktop_fixture.h"
#include "gui/debug_views.h"
#include "gui/panel.h"
#include "gui/panel_widgets.h"
#include "machine/breakpoints.h"
#include "machine/instruction_trace.h"
#include "machine/machine.h"
#include "memory/banks.h"
#include "settings/views.h"
#include "work_dir.h"

namespace {

// The centre of each debugger control of the status window, from its
// layout (gui/panel_layout.cpp, make_debugger_controls).
constexpr spot debugger_button = {170, 180};
constexpr spot close_button = {425, 317};
constexpr spot dbg_step_button = {30, 386};
constexpr spot step_over_button = {95, 386};
constexpr spot step_out_button = {167, 386};
constexpr spot run_to_button = {232, 386};
constexpr spot trace_check = {273, 386}; // the box of "Trace"
constexpr spot symbols_button = {370, 386};
constexpr spot address_field = {110, 436};
constexpr spot add_pc_button = {200, 436};
constexpr spot watch_length_field = {80, 461};
constexpr spot add_watch_button = {390, 461};
constexpr spot port_low_check = {128, 486}; // the box of "Low byte only"
constexpr spot add_port_button = {270, 486};
constexpr spot first_breakpoint_line = {100, 524};
constexpr spot on_off_button = {425, 526};
constexpr spot register_choice = {85, 588};
constexpr spot register_field = {150, 588};
constexpr spot set_button = {207, 588};
// The memory scanner's (gui/panel_layout.cpp, make_memscan_window) and the
// panel's MemScan button.
constexpr spot memscan_button = {32, 127};
constexpr spot poke_address_field = {250, 572};
constexpr spot poke_data_field = {305, 572};
constexpr spot poke_button = {345, 572};
constexpr spot memscan_bank_button = {55, 602};
constexpr spot memscan_start_field = {85, 572};

std::vector<std::string> alerts;

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The listing's line marked "->".
std::string marked_line() {
    for (const std::string &l : lines_of(txtoDisas->value()))
        if (l.rfind("->", 0) == 0) return l;
    return "";
}

class Debugger : public Desktop {
protected:
    void SetUp() override {
        alerts.clear();
        gui_alert = [](const char *text) { alerts.emplace_back(text); };
        clear_breakpoints();
        clear_symbols();
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        panel = fl_xid(mainwind);
        ASSERT_NE(panel, 0u);
        run_frames_unpaced(300); // to the BASIC prompt
        click_panel(status_check);
        ASSERT_TRUE(run_until([] { return window_shown("VELT Status"); }));
        status = fl_xid(statuswind);
        ASSERT_NE(status, 0u);
        // The debugger below the views.
        if (!show_debugger) click_status(debugger_button);
        ASSERT_EQ(show_debugger, 1);
        ASSERT_TRUE(run_until([] { return statuswind->h() == STATUS_DEBUGGER_HEIGHT; }));
    }
    void TearDown() override {
        Desktop::TearDown();
        clear_breakpoints();
        clear_symbols();
        set_instruction_trace(false);
        file_chooser = saved_chooser;
        EXPECT_EQ(alerts, std::vector<std::string>{});
    }

public:
    // The controls as a person uses them.
    void click_panel(spot s, const std::string &more = "") {
        ASSERT_EQ(run_alongside(click_at(panel, s, more)), 0);
    }
    void click_status(spot s, const std::string &more = "") {
        ASSERT_EQ(run_alongside(click_at(status, s, more)), 0);
    }
    // Click an entry of `win`, take what it holds and type `text` into it.
    static void type_into(Window win, spot s, const std::string &text) {
        ASSERT_EQ(run_alongside(click_at(win, s) + " && " +
                                xdotool("key ctrl+a BackSpace type '" + text + "'", win)),
                  0);
    }

    // A PC breakpoint added through the Address entry and "Add PC", and the
    // machine stopped at it.
    void stop_at(const std::string &typed, uint16_t pc) {
        type_into(status, address_field, typed);
        click_status(add_pc_button);
        ASSERT_TRUE(run_until([] { return machine_run.run_emu == 0; })) << "no stop at " << typed;
        ASSERT_EQ(z80_get_reg(Z80_REG_PC), pc);
    }

    Window panel = 0, status = 0;

protected:
    std::string (*saved_chooser)(const char *, const char *, bool, int) = file_chooser;
};

// A PC breakpoint added while the machine stands, the status window closed
// and narrowed, the debugger hidden, then the machine started: it stops
// there, and the status window opens with its listing and the debugger.
TEST_F(Debugger, APcBreakpointStopsTheMachineThereAndSaysWhy) {
    click_panel(stop_button);
    type_into(status, address_field, "&09D6");
    click_status(add_pc_button);
    ASSERT_EQ(brsBreakpoints->size(), 1);
    click_status(debugger_button);
    ASSERT_EQ(show_debugger, 0);
    if (show_disas) cb_butStatusMore1(butStatusMore1, nullptr);
    click_status(close_button);
    ASSERT_TRUE(run_until([] { return !window_shown("VELT Status"); }));
    click_panel(start_button);
    ASSERT_TRUE(run_until([] { return machine_run.run_emu == 0 && window_shown("VELT Status"); }));
    status = fl_xid(statuswind); // a window of its own again
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x09D6);
    EXPECT_EQ(show_status, 1);
    EXPECT_EQ(show_disas, 1) << "the listing is shown at a stop";
    EXPECT_EQ(show_debugger, 1);
    EXPECT_EQ(statuswind->h(), STATUS_DEBUGGER_HEIGHT);
    EXPECT_EQ(marked_line(), "-> 9D6\tcpl") << txtoDisas->value();
    const std::string why = txtoDebugStop->value();
    EXPECT_NE(why.find("09D6"), std::string::npos) << why;
    EXPECT_EQ(why, debug_stop_text());
    // The list has it, with its hit.
    ASSERT_EQ(brsBreakpoints->size(), 1);
    const std::string line = brsBreakpoints->text(1);
    EXPECT_NE(line.find("on"), std::string::npos) << line;
    EXPECT_NE(line.find("PC &09D6"), std::string::npos) << line;
    EXPECT_NE(line.find("hits 1"), std::string::npos) << line;

    // It stands there: no pass runs on while it is held.
    const uint8_t r = z80_get_reg(Z80_REG_IR) & 0x7F;
    run_for_ms(300);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x09D6);
    EXPECT_EQ(z80_get_reg(Z80_REG_IR) & 0x7F, r);

    // Off in the list, and Start runs the machine on without a stop there.
    click_status(first_breakpoint_line);
    click_status(on_off_button);
    EXPECT_NE(std::string(brsBreakpoints->text(1)).find("off"), std::string::npos)
        << brsBreakpoints->text(1);
    click_panel(start_button);
    run_for_ms(300);
    EXPECT_EQ(machine_run.run_emu, 1);
    EXPECT_EQ(breakpoint_list().at(0).hits, 1);
}

// A watchpoint and a port breakpoint added with their controls, each on
// what the ROM at its prompt does all the time: writes to its stack (SP
// stands near 9FDA) and reads of the keyboard (IN from port &xx80). Each
// stops the machine after the instruction, and says what it did.
TEST_F(Debugger, AWatchpointAndAPortBreakpointStopTheMachine) {
    struct access_case {
        const char *what;
        const char *address;
        void (*set_up)(Debugger *);
        const char *listed; // in the breakpoint list
        const char *said;   // in the stop line
    };
    const access_case cases[] = {
        {"writes to the stack", "9F00",
         [](Debugger *t) {
             type_into(t->status, watch_length_field, "$100");
             t->click_status(add_watch_button);
         },
         "Write &9F00-&9FFF", "write of &"},
        {"keyboard reads", "&80",
         [](Debugger *t) {
             t->click_status(port_low_check);
             ASSERT_TRUE(chkPortLow->value());
             t->click_status(add_port_button);
         },
         "IN port &xx80", "IN of &"},
    };
    for (const access_case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_breakpoints();
        click_panel(start_button);
        ASSERT_EQ(machine_run.run_emu, 1);
        type_into(status, address_field, c.address);
        c.set_up(this);
        ASSERT_TRUE(run_until([] { return machine_run.run_emu == 0; })) << txtoDebugNote->label();
        ASSERT_EQ(brsBreakpoints->size(), 1);
        EXPECT_NE(std::string(brsBreakpoints->text(1)).find(c.listed), std::string::npos)
            << brsBreakpoints->text(1);
        const std::string why = txtoDebugStop->value();
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
        EXPECT_EQ(why, debug_stop_text());
        // A push writes two bytes, each a hit.
        EXPECT_GE(breakpoint_list().at(0).hits, 1);
        EXPECT_NE(std::string(brsBreakpoints->text(1)).find(
                      "hits " + std::to_string(breakpoint_list().at(0).hits)),
                  std::string::npos)
            << brsBreakpoints->text(1);
        // Held there until started again.
        const uint16_t pc = z80_get_reg(Z80_REG_PC);
        run_for_ms(200);
        EXPECT_EQ(z80_get_reg(Z80_REG_PC), pc);
        const std::string marked = marked_line();
        ASSERT_GT(marked.size(), 6u) << txtoDisas->value();
        EXPECT_EQ(std::stoul(marked.substr(2, 4), nullptr, 16), pc) << marked;
    }
}

// Step over at a stop runs the instruction at the PC and stops after it;
// the status window's Step runs one instruction from where the machine
// stands; the listing's mark follows each.
TEST_F(Debugger, StepOverAndStepFromAStop) {
    stop_at("09D6", 0x09D6);
    click_status(step_over_button);
    ASSERT_TRUE(run_until([] { return machine_run.run_emu == 0 && z80_get_reg(Z80_REG_PC) != 0x09D6; }));
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x09D7); // cpl is one byte
    run_for_ms(100);
    EXPECT_EQ(marked_line(), "-> 9D7\tand    $3f") << txtoDisas->value();
    EXPECT_FALSE(std::string(txtoDebugStop->value()).empty());

    click_status(dbg_step_button);
    EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x09D9);
    EXPECT_EQ(machine_run.run_emu, 0);
    EXPECT_EQ(marked_line(), "-> 9D9\tor     a") << txtoDisas->value();
}

// Step out from the middle of the keyboard routine stops once it has
// returned: the stack above where it stood, the stop said.
TEST_F(Debugger, StepOutLeavesTheRoutine) {
    stop_at("09D6", 0x09D6);
    remove_breakpoint(breakpoint_list().at(0).id);
    const uint16_t sp = z80_get_reg(Z80_REG_SP);
    click_status(step_out_button);
    ASSERT_TRUE(run_until([] { return machine_run.run_emu == 0; }));
    EXPECT_GT(z80_get_reg(Z80_REG_SP), sp);
    const std::string why = txtoDebugStop->value();
    EXPECT_NE(why.find("Stepped out"), std::string::npos) << why;
    char pc[8];
    std::snprintf(pc, sizeof pc, "&%04X", z80_get_reg(Z80_REG_PC));
    EXPECT_NE(why.find(pc), std::string::npos) << why;
}

// A line clicked in the listing puts its address into Address; Run to then
// runs the machine there.
TEST_F(Debugger, RunToTheListingLineClicked) {
    stop_at("09D6", 0x09D6);
    remove_breakpoint(breakpoint_list().at(0).id);
    // The listing: four lines above the PC's, then the PC's; the line two
    // below the PC's is "9D9 or a".
    const std::vector<std::string> lines = lines_of(txtoDisas->value());
    ASSERT_GT(lines.size(), 7u);
    ASSERT_EQ(lines[6], " 9D9\tor     a") << txtoDisas->value();
    fl_font(txtoDisas->textfont(), txtoDisas->textsize());
    const int line_h = fl_height();
    const int y = txtoDisas->y() + Fl::box_dy(txtoDisas->box()) + 6 * line_h + line_h / 2;
    click_status({txtoDisas->x() + 40, y});
    EXPECT_STREQ(txtiDebugAddr->value(), "09D9");
    click_status(run_to_button);
    ASSERT_TRUE(run_until([] { return machine_run.run_emu == 0 && z80_get_reg(Z80_REG_PC) == 0x09D9; }))
        << std::hex << z80_get_reg(Z80_REG_PC);
    EXPECT_EQ(marked_line(), "-> 9D9\tor     a");
}

// A register's new value typed and Set: the register and the register line
// change at once.
TEST_F(Debugger, ARegisterSetChangesTheRegisterLine) {
    click_panel(stop_button);
    ASSERT_EQ(machine_run.run_emu, 0);
    // The choice opens on "PC"; three down is "BC".
    click_status(register_choice, " sleep 0.5 key Down Down Down sleep 0.2 key Return");
    ASSERT_STREQ(chcRegister->text(), "BC");
    type_into(status, register_field, "&1234");
    click_status(set_button);
    EXPECT_EQ(z80_get_reg(Z80_REG_BC), 0x1234);
    const std::string regs = txtoStatusregs->value();
    EXPECT_NE(regs.find("BC:1234"), std::string::npos) << regs;
    // A value that is no number nor name changes nothing and says why.
    type_into(status, register_field, "nothing");
    click_status(set_button);
    EXPECT_EQ(z80_get_reg(Z80_REG_BC), 0x1234);
    EXPECT_NE(std::string(txtoDebugNote->label()).find("nor a symbol name"), std::string::npos)
        << txtoDebugNote->label();
}

// A byte poked in the memory scanner lands in the bank shown, and the
// scanner shows it at once.
TEST_F(Debugger, APokeInTheMemoryScannerChangesTheByteShown) {
    click_panel(stop_button);
    // A stopped CPU still takes the frame interrupts: keep them out, so
    // that nothing but the poke writes memory.
    z80_set_reg(Z80_REG_IFF1, 0);
    z80_set_reg(Z80_REG_IFF2, 0);
    click_panel(memscan_button);
    ASSERT_TRUE(run_until([] { return window_shown("Memory Scanner"); }));
    const Window scanner = fl_xid(wndMemScan);
    // "Bank" steps round banks 0 to 4 to main RAM, bank 1.
    for (int k = 0; k < 5 && memscan_bno != 1; ++k)
        ASSERT_EQ(run_alongside(click_at(scanner, memscan_bank_button)), 0);
    ASSERT_EQ(memscan_bno, 1u);
    type_into(scanner, memscan_start_field, "7000");
    ASSERT_EQ(run_alongside("xdotool key Return"), 0);
    ASSERT_EQ(memscan_start, 0x7000u);
    const uint8_t old = memory.bank1[0x7033];
    const uint8_t poked = uint8_t(old ^ 0x5A);
    char data[4];
    std::snprintf(data, sizeof data, "%02X", poked);
    type_into(scanner, poke_address_field, "7033");
    type_into(scanner, poke_data_field, data);
    ASSERT_EQ(run_alongside(click_at(scanner, poke_button)), 0);
    EXPECT_EQ(memory.bank1[0x7033], poked);
    EXPECT_STREQ(txtoMemScanNote->label(), (std::string("Poked &") + data + " into &7033 of bank 1").c_str());
    // The row of 7030: "7030 - b0 b1 b2 b3 ..."
    std::string row;
    for (const std::string &l : lines_of(txtoMemScan->value()))
        if (l.rfind("7030 - ", 0) == 0) row = l;
    ASSERT_FALSE(row.empty()) << txtoMemScan->value();
    EXPECT_EQ(row.substr(7 + 3 * 3, 2), data) << row;
}

// A byte poked at the PC in the bank the listing decodes shows in the
// listing at once: the keyboard routine's cpl made a nop.
TEST_F(Debugger, APokeAtThePcShowsInTheListingAtOnce) {
    stop_at("09D6", 0x09D6);
    ASSERT_EQ(marked_line(), "-> 9D6\tcpl");
    click_panel(memscan_button);
    ASSERT_TRUE(run_until([] { return window_shown("Memory Scanner"); }));
    const Window scanner = fl_xid(wndMemScan);
    // "Bank" steps round banks 0 to 4 to the listing's bank 0.
    for (int k = 0; k < 5 && memscan_bno != 0; ++k)
        ASSERT_EQ(run_alongside(click_at(scanner, memscan_bank_button)), 0);
    ASSERT_EQ(memscan_bno, 0u);
    type_into(scanner, poke_address_field, "09D6");
    type_into(scanner, poke_data_field, "00");
    ASSERT_EQ(run_alongside(click_at(scanner, poke_button)), 0);
    EXPECT_EQ(memory.bank0[0x09D6], 0x00);
    EXPECT_EQ(marked_line(), "-> 9D6\tnop") << txtoDisas->value();
}

// With Trace ticked, a stop shows the instructions that ran up to it, in
// the order they ran, the last one before the PC.
TEST_F(Debugger, TraceShowsTheLastInstructionsAtAStop) {
    ASSERT_EQ(txtdTrace->buffer()->length(), 0) << "no trace while Trace is off";
    click_status(trace_check);
    ASSERT_TRUE(instruction_trace_on());
    run_for_ms(200);
    stop_at("09D6", 0x09D6);
    run_for_ms(100);
    char *text = txtdTrace->buffer()->text();
    const std::vector<std::string> lines = lines_of(text);
    free(text);
    ASSERT_GT(lines.size(), 10u);
    for (const std::string &l : lines) {
        ASSERT_GE(l.size(), 5u) << l;
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isxdigit(uint8_t(l[i]))) << l;
    }
    // The keyboard routine reads the key row just before 09D6.
    EXPECT_EQ(lines.back().substr(0, 4), "09D4") << lines.back();
}

// A symbol file loaded with "Symbols...": its names go into the listing and
// serve as addresses typed.
TEST_F(Debugger, SymbolsLoadedNameTheListingAndServeAsAddresses) {
    write_file("keys.sym", std::vector<uint8_t>({'K', 'E', 'Y', 'S', 'C', 'A', 'N', ' ', 'E', 'Q',
                                                 'U', ' ', '$', '0', '9', 'D', '6', '\n'}));
    static std::string path;
    path = (work.path() / "keys.sym").string();
    file_chooser = [](const char *, const char *, bool, int) { return path; };
    click_status(symbols_button);
    EXPECT_STREQ(txtoDebugNote->label(), "Symbols: 1 read from keys.sym");
    stop_at("KEYSCAN", 0x09D6);
    const std::string listing = txtoDisas->value();
    EXPECT_NE(listing.find("KEYSCAN:\n-> 9D6\tcpl\n"), std::string::npos) << listing;
    EXPECT_NE(std::string(brsBreakpoints->text(1)).find("09D6"), std::string::npos);
}

} // namespace
