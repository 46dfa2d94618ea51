// Stands in for the scenarios' archivers/record-arguments: writes each
// argument it was given on a line of its own (ending in LF) into
// "archiver-arguments", talks on both of its outputs (which trovik must
// silence) and makes no archive.

#include <string>

#include "common/system_console.h"
#include "common/system_file.h"

int main(int argc, char* argv[]) {
    std::string lines;
    for (int i = 1; i < argc; ++i) lines.append(argv[i]).append("\n");
    const common::platform::FileHandle file = common::platform::createOrEmpty("archiver-arguments");
    if (file == common::platform::noFile || !common::platform::writeAll(file, lines.data(), lines.size())) return 1;
    common::platform::closeFile(file);
    common::platform::writeStandardOutput("archiver: adding files\n");
    common::platform::writeStandardError("archiver: warning, name not matched\n");
    return 0;
}
