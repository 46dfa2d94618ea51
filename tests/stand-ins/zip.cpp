// Stands in for Info-ZIP's zip where there is none (Windows): takes the
// arguments trovik gives zip, `zip ARCHIVE NAME...`, and does with them what
// zip does for trovik: adds each NAME that is a file (a leading "./" is no
// part of its entry's name) to ARCHIVE.zip, deflated, replacing an entry of
// the same name, and passes over a name that matches no file. So a test
// sees whether every name reached the archiver whole, as the file it names.

#include <zip.h>

#include <string>

#include "common/system_file.h"

int main(int argc, char* argv[]) {
    if (argc < 3) return 16;
    int error = 0;
    zip_t* archive = zip_open((std::string(argv[1]) + ".zip").c_str(), ZIP_CREATE, &error);
    if (archive == nullptr) return 15;
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        // Opening for reading refuses a directory, as zip adds none here.
        const common::platform::FileHandle file = common::platform::openForReading(name);
        if (file == common::platform::noFile) continue;
        common::platform::closeFile(file);
        const std::string entry = name.starts_with("./") ? name.substr(2) : name;
        zip_source_t* source = zip_source_file(archive, name.c_str(), 0, -1);
        if (source == nullptr) return 18;
        const zip_int64_t index = zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
        if (index < 0) return 18;
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    return zip_close(archive) == 0 ? 0 : 15;
}
