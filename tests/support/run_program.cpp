/*
 * Two shorthands over run(): one packs its parameters into a ProgramRun and leaves the other
 * options at their defaults, the other also evens out Windows line ends.
 */
#include "tests/support/run_program.h"

namespace testing_support {

ProgramResult runIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& extraEnvironment) {
    ProgramRun options;
    options.program = program;
    options.arguments = arguments;
    options.directory = directory;
    options.environment = extraEnvironment;
    return run(options);
}

ProgramResult runForLines(const std::string& directory, const std::string& program,
                          const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment) {
    ProgramResult result = runIn(directory, program, arguments, extraEnvironment);
#ifdef _WIN32
    std::string lines;
    for (const char c : result.output) {
        // Only an LF makes the character before it matter: "a\r\n" becomes "a\n", "a\n" becomes
        // "a[LF without CR]\n", and a CR elsewhere stays.
        if (c == '\n') {
            if (!lines.empty() && lines.back() == '\r')
                lines.pop_back();
            else
                lines += "[LF without CR]";
        }
        lines += c;
    }
    result.output = std::move(lines);
#endif
    return result;
}

}  // namespace testing_support
