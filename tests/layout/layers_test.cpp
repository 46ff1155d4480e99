// The source tree keeps its layers: every folder of the program includes
// only folders of a lower layer (the devices may include each other, but
// never around a circle), so that a device never knows the machine and the
// core never knows the programs around it. Read from the sources
// themselves: every #include "folder/file.h" of every .h and .cpp file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The layers, from the processor up.
const std::map<std::string, int> layer_of = {
    {"core/z80", 0},
    {"core", 1},
    {"memory", 2}, {"sound", 2}, {"video", 2}, {"keyboard", 2}, {"tape", 2}, {"disk", 2},
    {"machine", 3},
    {"settings", 4}, {"debug", 4}, {"loaders", 4}, {"state", 4},
    {"command_line", 5},
    {"gui", 6}, {"headless", 6}, {"libretro", 6},
};

// Folder -> folders it includes, with a file that does it.
using include_graph = std::map<std::string, std::map<std::string, std::string>>;

include_graph read_includes() {
    include_graph g;
    const fs::path root = RUDURAR_SOURCE_DIR;
    const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)/[^/"]+")");
    for (const auto &[folder, layer] : layer_of) {
        (void)layer;
        for (const auto &e : fs::directory_iterator(root / folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);) {
                std::smatch m;
                if (std::regex_search(line, m, include_line) && m[1] != folder)
                    g[folder][m[1]] = (fs::path(folder) / e.path().filename()).string();
            }
        }
    }
    return g;
}

bool reaches(const include_graph &g, const std::string &from, const std::string &to,
             std::set<std::string> &seen) {
    if (from == to) return true;
    if (!seen.insert(from).second) return false;
    const auto it = g.find(from);
    if (it == g.end()) return false;
    for (const auto &[next, file] : it->second)
        if (reaches(g, next, to, seen)) return true;
    return false;
}

TEST(SourceLayers, FoldersIncludeOnlyLowerLayers) {
    const include_graph g = read_includes();
    ASSERT_FALSE(g.empty()) << "no sources read under " << RUDURAR_SOURCE_DIR;
    for (const auto &[folder, targets] : g)
        for (const auto &[target, file] : targets) {
            const auto t = layer_of.find(target);
            ASSERT_NE(t, layer_of.end()) << file << " includes from " << target
                                         << ", a folder outside the program's layers";
            EXPECT_LE(t->second, layer_of.at(folder))
                << file << " (layer " << layer_of.at(folder) << ") includes from " << target
                << " (layer " << t->second << ")";
        }
}

TEST(SourceLayers, NoCircleOfIncludes) {
    const include_graph g = read_includes();
    for (const auto &[folder, targets] : g)
        for (const auto &[target, file] : targets) {
            std::set<std::string> seen;
            EXPECT_FALSE(reaches(g, target, folder, seen))
                << file << " includes from " << target << ", which comes back to " << folder;
        }
}

} // namespace
