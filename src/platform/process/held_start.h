// A command line whose interpreter is started ahead of the line's turn and
// held there: the program is loaded and waits, doing nothing of the line,
// until the run releases it at the turn. So the turn pays one write and
// the line's own work, not the start of a program.
//
// The hold is a pipe: the interpreter inherits its read end, named by the
// environment entry kHoldDescriptorVariable, and the run keeps the write
// end. One byte releases the line. A pipe that closes without it (the run
// gave the line up, stopped at a break or an error, or was killed by any
// signal, SIGKILL included) leaves the line undone: the interpreter ends at
// once and touches nothing.
//
// A released line tells its exit status back on the same socket once it is
// done, its output written, before it ends: the run goes on at once and
// collects the process later, instead of waiting for it to be torn down,
// which on busy cores took as long as the line's own work. A line that ends
// by a signal tells nothing; its end is then what the run waits for.
#ifndef KELVARO_PLATFORM_PROCESS_HELD_START_H_
#define KELVARO_PLATFORM_PROCESS_HELD_START_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::platform {

inline constexpr std::string_view kHoldDescriptorVariable = "KELVARO_HOLD_FD";

// Whether the environment entry is a hold's ("KELVARO_HOLD_FD=7"), which
// belongs to the interpreter alone and is handed to no program.
bool IsHoldEntry(std::string_view entry);

// The interpreter's side. With no hold in the environment: true at once.
// With one: waits on it and tells whether the line was released (never,
// when the entry names no descriptor); the descriptor is closed either
// way, so that no program the line starts inherits it.
// `report` is then the hold's descriptor, kept open (closed on exec, so that
// no program the line starts inherits it) for ReportLineDone; -1 with no
// hold.
bool WaitForRelease(const std::vector<std::string>& entries, int* report);

// Tells the run, on the hold's descriptor, the status the interpreter is
// about to exit with, and closes it. Nothing without a hold.
void ReportLineDone(int report, int exit_status);

// What a line's report carries: its exit status, in four bytes.
inline constexpr std::size_t kLineReportSize = 4;

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_HELD_START_H_
