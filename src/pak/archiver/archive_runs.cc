#include "pak/archiver/archive_runs.h"

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

#include "pak/archiver/member_pipeline.h"

namespace kelvaro::archiver {
namespace {

// What an archive worked on ahead of its turn writes on either stream,
// kept in the order written, so that at its turn the same writes reach
// the real streams in the same order as if it had run then.
class KeptOutput {
 public:
  KeptOutput()
      : out_buffer_(*this, false),
        err_buffer_(*this, true),
        out_(&out_buffer_),
        err_(&err_buffer_) {}
  KeptOutput(const KeptOutput&) = delete;
  KeptOutput& operator=(const KeptOutput&) = delete;

  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }

  void Replay(std::ostream& out, std::ostream& err) const {
    for (const Chunk& chunk : chunks_) {
      (chunk.to_error ? err : out) << chunk.text;
    }
  }

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(KeptOutput& owner, bool to_error)
        : owner_(owner), to_error_(to_error) {}

   protected:
    int_type overflow(int_type byte) override {
      if (traits_type::eq_int_type(byte, traits_type::eof())) {
        return traits_type::not_eof(byte);
      }
      const char text = traits_type::to_char_type(byte);
      owner_.Add(to_error_, &text, 1);
      return byte;
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
      owner_.Add(to_error_, text, static_cast<std::size_t>(size));
      return size;
    }

   private:
    KeptOutput& owner_;
    const bool to_error_;
  };

  struct Chunk {
    bool to_error = false;
    std::string text;
  };

  void Add(bool to_error, const char* text, std::size_t size) {
    if (chunks_.empty() || chunks_.back().to_error != to_error) {
      chunks_.push_back({to_error, {}});
    }
    chunks_.back().text.append(text, size);
  }

  std::vector<Chunk> chunks_;
  Buffer out_buffer_;
  Buffer err_buffer_;
  std::ostream out_;
  std::ostream err_;
};

struct ArchiveOutcome {
  bool ok = false;
  std::unique_ptr<KeptOutput> output;
  std::vector<std::string> reasons;
};

bool OneAfterTheOther(const CommandContext& context,
                      std::span<const std::string> paths,
                      const ArchiveRun& run) {
  bool every_archive = true;
  for (const std::string& path : paths) {
    every_archive = run(context, path) && every_archive;
    context.out.flush();
    context.err.flush();
  }
  return every_archive;
}

// For each archive, the earlier one that is the same file, if any.
std::vector<std::size_t> SameFiles(
    const std::vector<platform::ArchiveFiles::Glance>& glances) {
  std::vector<std::size_t> waits_for(glances.size(), kWaitsForNone);
  std::map<std::string, std::size_t> last;
  for (std::size_t index = 0; index < glances.size(); ++index) {
    const auto [found, fresh] = last.try_emplace(glances[index].key, index);
    if (!fresh) {
      waits_for[index] = found->second;
      found->second = index;
    }
  }
  return waits_for;
}

// The decoded bytes an archive of `size` bytes worked on side by side may
// keep for its check: about what it decodes to, within the budget of one
// archive alone, so that the pool's budget holds them too.
std::uint64_t KeptBudgetAhead(const CommandContext& context,
                              std::uint64_t size) {
  return std::min(context.kept_budget, 2 * size);
}

}  // namespace

std::uint64_t ArchiveCost(std::uint64_t size) { return 3 * size; }

bool RunOnArchives(const CommandContext& context,
                   std::span<const std::string> paths, const ArchiveRun& run) {
  std::vector<platform::ArchiveFiles::Glance> glances;
  std::vector<std::uint64_t> costs;
  if (paths.size() > 1) {
    for (const std::string& path : paths) {
      glances.push_back(context.host.GlanceAt(path));
      costs.push_back(ArchiveCost(glances.back().size));
    }
  }
  PipelineLimits limits = LimitsFor(context, costs);
  if (paths.size() <= 1 || WorkersFor(costs, limits) <= 1) {
    return OneAfterTheOther(context, paths, run);
  }
  // What C keeps for its check is held until the archive is done.
  for (std::size_t index = 0; index < costs.size(); ++index) {
    costs[index] += KeptBudgetAhead(context, glances[index].size);
  }
  limits.memory_budget = MemoryBudget(costs);
  const std::vector<std::size_t> waits_for = SameFiles(glances);
  limits.waits_for = waits_for;
  // An archive done holds only its messages until its turn.
  limits.small_results = true;
  // Each core may hold what one archive alone may (the floor of an
  // archive's budget), so that small archives keep every core busy while
  // the memory still follows the cores and not the number of archives.
  limits.memory_budget = std::max(
      limits.memory_budget, std::uint64_t{limits.cores} * MemoryBudget({}));
  bool every_archive = true;
  RunMembersInOrder<ArchiveOutcome>(
      costs, limits,
      [&](std::size_t index, unsigned threads) {
        ArchiveOutcome outcome;
        outcome.output = std::make_unique<KeptOutput>();
        CommandContext ahead{context.host, outcome.output->out(),
                             outcome.output->err(), context.quiet,
                             context.summaries};
        ahead.cores = threads;
        ahead.progress = false;
        ahead.reasons = &outcome.reasons;
        ahead.kept_budget = KeptBudgetAhead(context, glances[index].size);
        outcome.ok = run(ahead, paths[index]);
        return outcome;
      },
      [&](std::size_t, ArchiveOutcome& outcome) {
        outcome.output->Replay(context.out, context.err);
        context.out.flush();
        context.err.flush();
        for (const std::string& reason : outcome.reasons) {
          PassReason(context, reason);
        }
        every_archive = outcome.ok && every_archive;
        return true;
      });
  return every_archive;
}

}  // namespace kelvaro::archiver
