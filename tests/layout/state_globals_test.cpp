// Every device keeps its state in one struct with one instance: outside the
// desktop's own folder, each global a header declares that is not const is
// the one instance of a struct declared in that same header (fdc_state fdc,
// crtc_state crtc, ...), which the machine state composes
// (machine/machine_state.h). So a state taken, saved or reset is a copy of
// those structs, and a new variable cannot slip in beside them unseen. The
// exceptions below are the host's, not the machine's, each with its reason.
// Read from the headers themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Globals that are deliberately not part of a device's state struct.
const char *const HOST_SETTING = "a setting of the host's program, saved with the panel's settings";
const char *const DEBUGGER = "the debugger's, which looks at the machine from outside";
const char *const HOST_WINDOW = "the host's window or view, not the Lynx's";
const std::map<std::string, std::string> exceptions = {
    {"work_folder", "the host's working folder"},
    {"rompath", "the host's folder of ROM files"},
    {"hw_type", "the hardware type of the ROM set booted, read on the devices' hot paths; "
                "the machine state carries it (machine_state::hw_type)"},
    {"key_mode", HOST_SETTING},
    {"pad_map", HOST_SETTING},
    {"SoundEnable", HOST_SETTING},
    {"fast_tape", HOST_SETTING},
    {"StretchEnable", HOST_SETTING},
    {"emu_display", HOST_SETTING},
    {"sound_volume", HOST_SETTING},
    {"romset_files", "the ROM-set table, the host's VELTROM.CFG"},
    {"romset_hwtypes", "the ROM-set table, the host's VELTROM.CFG"},
    {"breakpoints_armed", DEBUGGER},
    {"access_stop_id", DEBUGGER},
    {"trace_recording", DEBUGGER},
    {"pc_breakpoint", DEBUGGER},
    {"breakpoint_hit", DEBUGGER},
    {"breakpoint_id_hit", DEBUGGER},
    {"memory_host_writes", "a count of the emulator's own writes, which the trace reads"},
    {"finish_emu", "the host's request to leave the loop"},
    {"stop_requested", "set by a signal handler, so a sig_atomic_t of its own"},
    {"machine_inits", "a count of machine starts for the host and the tests"},
    {"machine_start_failures", "a count of refused machine starts for the host and the tests"},
    {"show_status", HOST_WINDOW},
    {"show_memmap", HOST_WINDOW},
    {"show_sysvars", HOST_WINDOW},
    {"memmap_bankno", HOST_WINDOW},
    {"memscan_start", HOST_WINDOW},
    {"memscan_bno", HOST_WINDOW},
    {"view_places", HOST_WINDOW},
    {"monitor_pic", HOST_WINDOW},
    {"desired", "the audio device's format, the host's"},
    {"obtained", "the audio device's format, the host's"},
    {"hardware_spec", "the audio device's format, the host's"},
    {"display_window", HOST_WINDOW},
    {"display_presents", HOST_WINDOW},
};

// Top folders that hold no part of the machine or are not sources.
const std::set<std::string> outside = {"gui", "tests", "bench", "fuzz", "tools", "docs", "packaging"};

struct declared_global {
    std::string header, type, name;
};

std::string without_comments(const std::string &text) {
    static const std::regex block(R"(/\*[\s\S]*?\*/)"), line(R"(//[^\n]*)");
    return std::regex_replace(std::regex_replace(text, block, " "), line, "");
}

// Each header's globals that are not const, and the structs it declares.
void read_headers(std::vector<declared_global> &globals,
                  std::map<std::string, std::set<std::string>> &structs_of) {
    const fs::path root = RUDURAR_SOURCE_DIR;
    const std::regex extern_decl(
        R"(^\s*extern\s+(?!const\b|constexpr\b)([A-Za-z_][\w:<>,\s]*?[\s*&]+)(\w+)\s*(\[[^\]]*\])*\s*(,[^;]*)?;)");
    const std::regex inline_decl(R"(^\s*inline\s+(?!const\b|constexpr\b)([\w:]+)\s+(\w+)\s*(=|\{|;))");
    const std::regex struct_decl(R"(^\s*struct\s+(\w+)\s*\{)");
    const std::regex more_names(R"(,\s*\**\s*(\w+))");
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path rel = fs::relative(it->path(), root);
        const std::string top = rel.begin()->string();
        if (it->is_directory() && it.depth() == 0 &&
            (outside.count(top) || top.rfind("build", 0) == 0 || top[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || it->path().extension() != ".h") continue;
        std::ifstream in(it->path());
        std::stringstream all;
        all << in.rdbuf();
        std::istringstream lines(without_comments(all.str()));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, struct_decl)) structs_of[rel.string()].insert(m[1]);
            if (std::regex_search(line, m, extern_decl)) {
                std::string type = std::regex_replace(m[1].str(), std::regex(R"(^\s+|\s+$)"), "");
                globals.push_back({rel.string(), type, m[2]});
                const std::string rest = m[4];
                for (std::sregex_iterator n(rest.begin(), rest.end(), more_names), e; n != e; ++n)
                    globals.push_back({rel.string(), type, (*n)[1]});
            } else if (std::regex_search(line, m, inline_decl)) {
                globals.push_back({rel.string(), m[1], m[2]});
            }
        }
    }
}

TEST(StateGlobals, EveryGlobalOutsideTheDesktopIsTheOneInstanceOfItsHeadersStruct) {
    std::vector<declared_global> globals;
    std::map<std::string, std::set<std::string>> structs_of;
    read_headers(globals, structs_of);
    ASSERT_FALSE(globals.empty()) << "no headers read under " << RUDURAR_SOURCE_DIR;

    std::map<std::string, int> instances; // struct type -> globals of it
    for (const auto &g : globals) ++instances[g.type];
    std::set<std::string> seen;
    for (const auto &g : globals) {
        seen.insert(g.name);
        if (exceptions.count(g.name)) continue;
        EXPECT_TRUE(structs_of[g.header].count(g.type))
            << g.header << " declares the global " << g.name << " of type " << g.type
            << ", not the instance of a struct of that header: put it into the device's state "
               "struct (or list it here with the reason it is the host's)";
        EXPECT_EQ(instances[g.type], 1)
            << g.type << " has " << instances[g.type] << " global instances, one of them " << g.name
            << " in " << g.header;
    }
    // An exception whose global is gone goes from the list too.
    for (const auto &[name, reason] : exceptions)
        EXPECT_TRUE(seen.count(name)) << name << " is listed as an exception (" << reason
                                      << ") but no header declares it any more";
}

// The reading itself: a struct instance passes, a loose variable and a
// second instance are caught, const and constexpr are not globals of state.
TEST(StateGlobals, TheCheckFindsTheDevicesInstances) {
    std::vector<declared_global> globals;
    std::map<std::string, std::set<std::string>> structs_of;
    read_headers(globals, structs_of);
    std::map<std::string, std::string> type_of;
    for (const auto &g : globals) type_of[g.name] = g.type;
    for (const auto &[name, type] : std::map<std::string, std::string>{
             {"fdc", "fdc_state"}, {"crtc", "crtc_state"}, {"memory", "memory_state"},
             {"machine_run", "machine_run_state"}, {"tape_deck", "tape_deck_state"},
             {"hw_type", "int"}, {"desired", "SDL_AudioSpec"}, {"hardware_spec", "SDL_AudioSpec"}})
        EXPECT_EQ(type_of[name], type) << name;
    EXPECT_FALSE(type_of.count("emuspeeds")) << "a const table is not state";
    EXPECT_FALSE(type_of.count("lynx_keys")) << "a const table is not state";
}

} // namespace
