#pragma once
// The table form both programs give their planned stops: each code beside
// its exit status and the lines it prints, so that a message is written
// once, where its code is.

#include <cstddef>
#include <string_view>

namespace common {

/// One planned stop: its code, the program's exit status after it and its
/// console lines, each "{}" standing for the next word the stop names.
template <class Code>
struct StopRow {
    Code code;
    int exitStatus;
    std::string_view lines;
};

/// The row of `code` in `rows`, or nullptr when the table has none.
template <class Code, std::size_t Count>
constexpr const StopRow<Code>* rowOf(const StopRow<Code> (&rows)[Count], Code code) {
    for (const StopRow<Code>& row : rows) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

/// Whether no two rows share a code: checked when a program is built, since
/// a second row of a code would never be printed.
template <class Code, std::size_t Count>
constexpr bool codesAreUnique(const StopRow<Code> (&rows)[Count]) {
    for (std::size_t first = 0; first < Count; ++first) {
        for (std::size_t second = first + 1; second < Count; ++second) {
            if (rows[first].code == rows[second].code) return false;
        }
    }
    return true;
}

}  // namespace common
