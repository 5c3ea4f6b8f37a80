/*
 * Turns what a run counted into text: the window title, one line per directory passed over, the
 * hint about --keep-going and the closing summary. NoteConverted feeds the counters as archives
 * are converted; the free functions read the tally and change nothing in it. The number of
 * archives left undone is not in the tally, so ProgressTitle takes it as an argument and
 * SummaryLines counts it from the UndoneWork it is given.
 */
#include "context/run_tally.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "dos/terminal_text.h"

namespace kelvaro {
namespace {

// "1 archive", "3 archives".
std::string Counted(std::uint64_t count, std::string_view one,
                    std::string_view many) {
  // Zero takes the plural too: a count of 0 with "link" and "links" gives "0 links".
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The label is also the key by which UndoneByReason groups, so reasons that share one are counted
// together: both "gone" cases make one group, and so do both "stopped halfway" cases. The views
// point at string literals and stay valid after the return.
std::string_view ReasonLabel(UndoneReason reason) {
  switch (reason) {
    case UndoneReason::kUnreachableName:
      return "could not be read";
    case UndoneReason::kCommandLineTooLong:
      return "command line too long";
    case UndoneReason::kNameTaken:
      return "new name taken";
    case UndoneReason::kArchiverFailed:
      return "refused by the archiver";
    case UndoneReason::kChangedByFailedArchiver:
      return "changed by a failed archiver";
    case UndoneReason::kLeftUnconverted:
      return "left unconverted by the archiver";
    case UndoneReason::kGoneAfterArchiver:
    case UndoneReason::kGoneAfterRename:
      return "gone";
    case UndoneReason::kRenameRefused:
      return "not renamed";
    case UndoneReason::kStampNotRestored:
      return "stamp not put back";
    case UndoneReason::kStoppedBeforeRename:
    case UndoneReason::kStoppedBeforeStamp:
      return "stopped halfway";
  }
  // Reached by a value that no case names; the switch has no default, so a compiler can warn when
  // a new reason lacks its label.
  return "left undone";
}

// "3 left undone (2 refused by the archiver, 1 new name taken)".
std::string UndoneByReason(const UndoneWork& undone) {
  const std::vector<UndoneArchive>& archives = undone.archives();
  std::string text = std::to_string(archives.size()) + " left undone";
  // A vector, not a map, so that the labels come out in the order they were first met. Archives
  // gone after the archiver, with a name taken and gone after REN give "3 left undone (2 gone, 1
  // new name taken)".
  std::vector<std::pair<std::string_view, std::size_t>> counts;
  for (const UndoneArchive& archive : archives) {
    const std::string_view label = ReasonLabel(archive.reason);
    auto known =
        std::find_if(counts.begin(), counts.end(),
                     [label](const auto& c) { return c.first == label; });
    if (known == counts.end()) {
      counts.emplace_back(label, 1);
    } else {
      ++known->second;
    }
  }
  // With no archives the text stays "0 left undone", without an empty pair of parentheses.
  if (counts.empty()) return text;
  text += " (";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) text += ", ";
    text +=
        std::to_string(counts[i].second) + " " + std::string(counts[i].first);
  }
  return text + ")";
}

// Stays in seconds however long the run was: a minute and a half gives "90.0 s". The buffer bounds
// what snprintf writes, the closing zero included.
std::string Seconds(RunTally::Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

// Each size is added on its own, so a missing one leaves its sum as it was instead of counting as
// zero bytes read. An archive raises sizes_untold_ by one even when both sizes are missing. A dry
// run passes no size after, so there each archive raises it; SummaryLines therefore leaves that
// count out of a dry run's summary.
void RunTally::NoteConverted(std::optional<std::uint64_t> before,
                             std::optional<std::uint64_t> after) {
  ++converted_;
  if (before) bytes_before_ += *before;
  if (after) bytes_after_ += *after;
  if (!before || !after) ++sizes_untold_;
}

// Level 0 is what EnterDrive sets, before any EnterLevel, and is shown as the root. Drive D at
// level 0 with 12 converted and 1 left undone gives "kelvaro D: root - 12 converted, 1 left
// undone".
std::string ProgressTitle(const RunTally& tally, std::size_t left_undone) {
  std::string title = "kelvaro ";
  title += tally.drive();
  title += ": ";
  title += tally.level() == 0 ? std::string("root")
                              : "level " + std::to_string(tally.level());
  title += " - " + std::to_string(tally.converted()) + " converted, " +
           std::to_string(left_undone) + " left undone";
  return title;
}

std::vector<std::string> PassedOverLines(const RunTally& tally) {
  std::vector<std::string> lines;
  for (const PassedOverDirectory& passed : tally.passed_over()) {
    std::string line = passed.directory;
    // The host path is left out, parentheses and all, when it could not be told. It goes through
    // EscapedForTerminal because a host name may hold characters that a terminal would act on.
    if (!passed.host_path.empty()) {
      line += " (" + platform::EscapedForTerminal(passed.host_path) + ")";
    }
    line += ": passed over: error " + std::to_string(passed.number) + " (" +
            std::string(MessageText(passed.number)) +
            "); what lies below it was not searched";
    lines.push_back(std::move(line));
  }
  return lines;
}

// The 100 and the 124 are written into the sentences and not taken from a constant, so a change of
// either limit must be made here as well.
std::string KeepGoingHint(DesignLimit limit) {
  switch (limit) {
    case DesignLimit::kLevelWidth:
      return "More than 100 directories on one level are past the design's "
             "limit: kelvaro --keep-going goes past it.";
    case DesignLimit::kLongCommandLine:
      return "A command line over 124 characters is past the design's "
             "limit: kelvaro --keep-going runs it for a host program.";
    case DesignLimit::kDirectoryBelowRoot:
      return "A directory that cannot be entered or read gave up its drive: "
             "kelvaro --keep-going passes over it and goes on.";
  }
  // An empty string answers a value that is none of the limits above.
  return {};
}

// Gives six lines in either mode, in a fixed order; a dry run changes the wording of the heading,
// the archives and the bytes.
std::vector<std::string> SummaryLines(const RunTally& tally,
                                      const UndoneWork& undone,
                                      const NotListedCounts& not_listed,
                                      bool dry_run) {
  std::vector<std::string> lines;
  lines.emplace_back(dry_run ? "Summary of this dry run:"
                             : "Summary of this run:");
  // The three numbers are counted separately, and nothing here makes found equal converted plus
  // left undone.
  lines.push_back("Archives: " + std::to_string(tally.found()) + " found, " +
                  std::to_string(tally.converted()) +
                  (dry_run ? " to be converted, " : " converted, ") +
                  UndoneByReason(undone));
  lines.push_back("Directories passed over: " +
                  std::to_string(tally.passed_over().size()));
  lines.push_back("Entries not listed: " +
                  Counted(not_listed.hidden, "hidden entry", "hidden entries") +
                  ", " + Counted(not_listed.links, "link", "links") + ", " +
                  Counted(not_listed.special, "special file", "special files"));
  // A dry run rewrites nothing, so there is no sum after to set beside the one before.
  if (dry_run) {
    lines.push_back("Bytes of the archives to be converted: " +
                    std::to_string(tally.bytes_before()));
  } else {
    std::string bytes = "Bytes of the converted archives: " +
                        std::to_string(tally.bytes_before()) + " before, " +
                        std::to_string(tally.bytes_after()) + " after";
    if (tally.sizes_untold() > 0) {
      bytes += " (" + Counted(tally.sizes_untold(), "archive", "archives") +
               " of untold size left out)";
    }
    lines.push_back(std::move(bytes));
  }
  // The clock is read here, so the time runs from the making of the tally to this call; the
  // summary has to be built when the work is over.
  lines.push_back("Time taken: " + Seconds(tally.Elapsed()));
  return lines;
}

}  // namespace kelvaro
