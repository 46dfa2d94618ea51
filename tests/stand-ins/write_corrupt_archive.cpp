// Stands in for the scenarios' archivers/write-corrupt-archive: an archiver
// that fails half-way, leaving an archive named after its first argument
// that is no readable ZIP file.

#include <string>
#include <string_view>

#include "common/system_file.h"

int main(int argc, char* argv[]) {
    if (argc < 2) return 1;
    constexpr std::string_view broken = "PK\003\004 broken off here\r\n";
    const common::platform::FileHandle file = common::platform::createOrEmpty(std::string(argv[1]) + ".zip");
    if (file == common::platform::noFile || !common::platform::writeAll(file, broken.data(), broken.size())) return 1;
    common::platform::closeFile(file);
    return 0;
}
