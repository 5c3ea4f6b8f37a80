// What every command of pak works with: the host and the two streams.
#ifndef KELVARO_PAK_ARCHIVER_COMMAND_CONTEXT_H_
#define KELVARO_PAK_ARCHIVER_COMMAND_CONTEXT_H_

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "pak/archiver/member_pipeline.h"
#include "pak/format/container.h"
#include "platform/archive_files/archive_files.h"

namespace kelvaro::archiver {

// How many decoded bytes of an archive C keeps for the check of the new
// one, which then compares with them instead of decoding the old members
// again; members beyond it are decoded again.
inline constexpr std::uint64_t kKeptDecodedBudget = std::uint64_t{32} << 20;

struct CommandContext {
  platform::ArchiveFiles& host;
  std::ostream& out;
  std::ostream& err;
  bool quiet = false;  // -q: only what went wrong, on the error stream
  // The line of sizes of C, A and D: when the output is a terminal, or
  // with -v; never with -q.
  bool summaries = true;
  // The cores the command may use; 0: all this process may run on.
  unsigned cores = 0;
  // Whether progress may be shown on the error stream (when it is a
  // terminal); not for an archive worked on ahead of its turn.
  bool progress = true;
  // Set: the reasons for refusals are kept here, to be passed to the run
  // at the archive's turn, instead of at once.
  std::vector<std::string>* reasons = nullptr;
  // The decoded bytes C may keep for its check (see kKeptDecodedBudget).
  std::uint64_t kept_budget = kKeptDecodedBudget;
};

// "pak: <file>: <reason>" on the error stream, control bytes escaped.
void Refuse(const CommandContext& context, const std::string& file,
            const std::string& reason);

// The reason for a refusal, passed to the run that started pak (or kept
// in context.reasons).
void PassReason(const CommandContext& context, const std::string& reason);

// "1916 -> 905 bytes, 53% saved": two sizes and what the second saves on
// the first, in whole percent ("5% more" when it is larger).
std::string SizeChange(std::uint64_t before, std::uint64_t after);

// "pak: <file>: note: <text>" on the error stream, control bytes escaped: what
// the host had to say beside a success or a refusal.
void Note(const CommandContext& context, const std::string& file,
          const std::string& note);

// How much memory the members of an archive may hold at once while they
// are worked on in parallel: the largest member's cost, or a few megabytes
// when that is less, so that the memory of a conversion follows its
// largest member and never the size of the archive.
std::uint64_t MemoryBudget(std::span<const std::uint64_t> member_costs);

// Each member's cost for that budget: its packed and its original bytes.
std::vector<std::uint64_t> MemberCosts(const pak::ArchiveLayout& layout);

// How the members of one command are worked on: on the cores this process
// may use, within the memory budget, and on no more threads than the work
// fills, so that small work starts no thread at all.
PipelineLimits LimitsFor(const CommandContext& context,
                         std::span<const std::uint64_t> member_costs);

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_COMMAND_CONTEXT_H_
