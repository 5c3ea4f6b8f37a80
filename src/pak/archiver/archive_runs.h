// The archives named on one command line, worked on side by side through
// the cores this process may use, as if one after the other: each one's
// messages, line of sizes and reasons come out at its turn, in the order
// named, and the outcome is that of every archive.
//
// While one archive's members are encoded, the next ones are read,
// decoded and encoded too, each with its share of the cores; an archive
// ahead of its turn shows no progress, and what it writes is kept until
// its turn. Archives start in the order named while their costs (about
// their bytes read and decoded) fit in a memory budget, so that memory
// follows the work in flight and not the number of archives; two names of
// one file are never worked on at once, the second waiting for the first
// as it would one after the other. Work too small to fill a thread starts
// none, and runs as before, one archive after the other.
#ifndef KELVARO_PAK_ARCHIVER_ARCHIVE_RUNS_H_
#define KELVARO_PAK_ARCHIVER_ARCHIVE_RUNS_H_

#include <functional>
#include <span>
#include <string>

#include "pak/archiver/command_context.h"

namespace kelvaro::archiver {

// The command on one archive, with the context it is to use; whether it
// succeeded.
using ArchiveRun =
    std::function<bool(const CommandContext& context, const std::string& path)>;

// Runs `run` on every archive; whether every one succeeded.
bool RunOnArchives(const CommandContext& context,
                   std::span<const std::string> paths, const ArchiveRun& run);

// The cost of an archive of `size` bytes for the memory budget: its own
// bytes and what they decode to, at about twice as much.
std::uint64_t ArchiveCost(std::uint64_t size);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_ARCHIVE_RUNS_H_
