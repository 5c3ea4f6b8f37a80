#include "pak/archiver/command_context.h"

#include <algorithm>

#include "dos/terminal_text.h"
#include "platform/archive_files/run_reason.h"

namespace kelvaro::archiver {
namespace {

// The members in flight may cost as much as the largest one alone, so that
// a large member is worked on by itself (on all cores, through the
// encoder's threads), or this much, so that small members keep every core
// busy: the distilled encoder needs about ten bytes of memory for each
// byte it encodes.
constexpr std::uint64_t kBudgetFloor = std::uint64_t{4} << 20;
constexpr std::uint64_t kBudgetPerLargestMember = 1;
// The work that pays for a thread: decoding this much takes a millisecond
// or more, encoding it some tens, where starting a thread and handing
// members over takes tens of microseconds. Smaller members go in batches.
constexpr std::uint64_t kWorkPerThread = std::uint64_t{256} << 10;

}  // namespace

void Refuse(const CommandContext& context, const std::string& file,
            const std::string& reason) {
  // The reason may quote a member's or a directory's name as well.
  context.err << "pak: " << platform::EscapedForTerminal(file) << ": "
              << platform::EscapedForTerminal(reason) << '\n';
  PassReason(context, reason);
}

void PassReason(const CommandContext& context, const std::string& reason) {
  if (context.reasons != nullptr) {
    context.reasons->push_back(reason);
  } else {
    platform::PassReasonToRun(reason);
  }
}

std::string SizeChange(std::uint64_t before, std::uint64_t after) {
  std::string text =
      std::to_string(before) + " -> " + std::to_string(after) + " bytes";
  if (before == 0) return text;
  const std::uint64_t change =
      after <= before ? before - after : after - before;
  const std::uint64_t percent = (change * 100 + before / 2) / before;
  return text + ", " + std::to_string(percent) +
         (after <= before ? "% saved" : "% more");
}

void Note(const CommandContext& context, const std::string& file,
          const std::string& note) {
  Refuse(context, file, "note: " + note);
}

std::uint64_t MemoryBudget(std::span<const std::uint64_t> member_costs) {
  std::uint64_t largest = 0;
  for (std::uint64_t cost : member_costs) largest = std::max(largest, cost);
  return std::max(kBudgetFloor, kBudgetPerLargestMember * largest);
}

std::vector<std::uint64_t> MemberCosts(const pak::ArchiveLayout& layout) {
  std::vector<std::uint64_t> costs;
  costs.reserve(layout.members.size());
  for (const pak::MemberEntry& entry : layout.members) {
    costs.push_back(std::uint64_t{entry.header.packed_size} +
                    entry.header.original_size);
  }
  return costs;
}

PipelineLimits LimitsFor(const CommandContext& context,
                         std::span<const std::uint64_t> member_costs) {
  const unsigned cores =
      context.cores > 0 ? context.cores : context.host.CoreCount();
  return {cores, MemoryBudget(member_costs), kWorkPerThread};
}

}  // namespace kelvaro::archiver
