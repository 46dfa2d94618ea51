#pragma once
// What a ZIP archive holds, read back with libzip, for tests that check an
// archive by its entries.

#include <map>
#include <string>

namespace testing_support {

/// Every entry of the archive `zipName` (UTF-8) with its content; an entry
/// whose data cannot be read back has the content "<unreadable>". Empty
/// when there is no readable archive.
std::map<std::string, std::string> archiveEntries(const std::string& zipName);

}  // namespace testing_support
