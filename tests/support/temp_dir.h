#pragma once
// A fresh directory for one test, removed with everything in it afterwards.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

/// The path of a name in UTF-8, as the programs take names on both
/// platforms (a std::string path would be read in the system's code page
/// on Windows, whatever that is).
std::filesystem::path pathOf(std::string_view utf8Name);
/// The name of `path` in UTF-8.
std::string nameOf(const std::filesystem::path& path);

/// Creates a unique directory under the system's temporary directory.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// The full name of `name` (UTF-8) inside the directory, in UTF-8.
    std::string file(std::string_view name) const { return nameOf(path_ / pathOf(name)); }

private:
    std::filesystem::path path_;
};

/// Makes `directory` the current directory for its lifetime; "tmpfile" and
/// hin.cfg are looked for there.
class InDirectory {
public:
    explicit InDirectory(const std::filesystem::path& directory);
    ~InDirectory();
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

/// Writes `bytes` to `path` (UTF-8, as are the names below) exactly.
void writeBytes(const std::string& path, std::string_view bytes);
/// Copies `from` to `to` and makes the copy writable by its owner: the real
/// files beside the project may be read-only, and a log must be writable to
/// be refined.
void copyWritable(const std::filesystem::path& from, const std::filesystem::path& to);
/// The lines of a text, each without its line end (LF, or CR LF).
std::vector<std::string> linesOf(const std::string& bytes);
/// Reads all bytes of `path`; throws when it cannot.
std::string readBytes(const std::string& path);

/// The names of everything in `directory` (UTF-8), hidden ones included, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& directory);
inline std::vector<std::string> namesIn(const TempDir& dir) { return namesIn(dir.path()); }
/// Every file under `root`, in its subdirectories too, by its name relative
/// to `root` (UTF-8), sorted; the directories themselves are left out.
std::vector<std::string> namesUnder(const std::filesystem::path& root);
/// The same files, each with its bytes; none when `root` does not exist.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& root);

}  // namespace testing_support
