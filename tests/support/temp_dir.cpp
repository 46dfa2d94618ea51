/*
 * Gives tests scratch directories, a scoped change of the current directory, and helpers that
 * read, write and list files byte for byte. Names travel as UTF-8 strings and pass through pathOf
 * and nameOf at the file system's edge. The two classes undo their work in their destructors,
 * where errors are dropped because an exception leaving a destructor would end the program.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#ifdef _WIN32
#include <random>
#else
#include <unistd.h>
#endif

namespace testing_support {

std::filesystem::path pathOf(std::string_view utf8Name) {
    // The char8_t type is what tells the path that the bytes are UTF-8. The size is passed along
    // because a string_view need not end in a NUL.
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8Name.data()), utf8Name.size()));
}

std::string nameOf(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

#ifdef _WIN32
// Windows has no mkdtemp: a random name is taken, and tried again should it
// exist already.
TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("tm-test-" + std::to_string(random()));
        // Gives false when the directory already exists, so a directory made by someone else is
        // not adopted and later deleted; other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no fresh temporary directory");
}
#else
TempDir::TempDir() {
    // mkdtemp overwrites the six X in place, so it needs a writable string, which afterwards holds
    // the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "tm-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The old directory is saved before the change. If the change throws, no destructor runs and none
// is needed. The current directory belongs to the whole process, so other threads see the change,
// and nested objects must end in reverse order.
InDirectory::InDirectory(const std::filesystem::path& directory) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

InDirectory::~InDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void writeBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since writing to a stream that did not open leaves it in a
    // failed state.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void copyWritable(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Throws when the target already exists, as no overwrite option is given.
    std::filesystem::copy_file(from, to);
    std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line end adds no empty line, but blank lines within the text are kept: "a\r\n\nb"
    // gives "a", "" and "b". Only one CR is taken off a line.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(pathOf(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(nameOf(entry.path().filename()));
    }
    // Directory iteration has no set order, so sorting makes results comparable; it goes by bytes,
    // which puts "B.log" before "a.log".
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> namesUnder(const std::filesystem::path& root) {
    std::vector<std::string> names;
    // Without this check the iterator would throw for a missing root.
    if (!std::filesystem::exists(root)) return names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) names.push_back(nameOf(entry.path().lexically_relative(root)));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> filesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const std::string& name : namesUnder(root)) files[name] = readBytes(nameOf(root / pathOf(name)));
    return files;
}

}  // namespace testing_support
