// The seam of a trovik built for the tests (and only there): at the n-th
// file operation of the platform layer, n given by TROVIK_TEST_FAULT_AT, the
// run is killed just before it (TROVIK_TEST_FAULT_ACTION=kill), as by a
// crash or a power failure, or the operation fails once (fail), as on a
// failing disk. The operation reached is written to the file named by
// TROVIK_TEST_FAULT_REPORT, so that the test knows the fault happened; a
// run that never gets that far leaves no report.

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#ifdef _WIN32
#include <windows.h>
#endif

#include "common/system_file.h"

namespace {

// The count is atomic: the program's thread and the one that releases a
// replaced file both make operations. The action and the report's name are
// set before main() and only read after.
std::atomic<long> operationsLeft = 0;
bool kill = false;
std::string report;

bool atOperation(std::string_view operation, std::string_view name) {
    // Exactly one operation takes the count to 0, whichever thread makes it.
    if (operationsLeft.fetch_sub(1) != 1) return false;
    common::platform::setOperationHook(nullptr);  // once only; the report is no operation of the run
    std::ofstream(report, std::ios::binary) << operation << ' ' << name << '\n';
    if (kill) {
#ifdef _WIN32
        ::TerminateProcess(::GetCurrentProcess(), 137);
#else
        std::raise(SIGKILL);
#endif
    }
    return true;
}

/// Arms the seam before main() runs, when the variables ask for it.
[[maybe_unused]] const bool armed = [] {
    const char* at = std::getenv("TROVIK_TEST_FAULT_AT");
    const char* action = std::getenv("TROVIK_TEST_FAULT_ACTION");
    const char* reportName = std::getenv("TROVIK_TEST_FAULT_REPORT");
    if (at == nullptr || action == nullptr || reportName == nullptr) return false;
    operationsLeft.store(std::atol(at));
    kill = std::string_view(action) == "kill";
    report = reportName;
    if (operationsLeft.load() > 0) common::platform::setOperationHook(atOperation);
    return operationsLeft.load() > 0;
}();

}  // namespace
