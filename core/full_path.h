// The full path of a file, for the messages that say where a file went or
// came from: the working folder's path before a relative name, "." and
// ".." steps taken out. Links are not followed (the name is the one the
// user knows). Nothing is read from the disk but the working folder's name.
#pragma once

#include <filesystem>
#include <string>

inline std::string full_path(const std::string &path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return path;
    std::filesystem::path normal = p.lexically_normal();
    // A folder's name without the slash that "." leaves at its end.
    if (normal.filename().empty() && normal != normal.root_path()) normal = normal.parent_path();
    return normal.string();
}
