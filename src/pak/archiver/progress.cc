/*
 * Draws a status line on the error stream about once a second from a thread of its own. Working
 * and Advance only change member_ and done_ under mutex_; Tick holds that lock while it draws and
 * gives it up while it waits.
 */
#include "pak/archiver/progress.h"

#include <ostream>

namespace kelvaro::archiver {

Progress::Progress(const CommandContext& context, std::string archive,
                   std::uint64_t total)
    : err_(context.err),
      archive_(std::move(archive)),
      total_(total),
      start_(std::chrono::steady_clock::now()) {
  if (context.quiet || !context.progress || !context.host.ErrorIsTerminal()) {
    return;
  }
  ticker_ = std::jthread([this](std::stop_token stop) { Tick(stop); });
}

Progress::~Progress() {
  // Not joinable when the constructor started no thread. Joining first lets shown_ be read without
  // the lock and keeps a late tick from redrawing the cleared line.
  if (ticker_.joinable()) {
    ticker_.request_stop();
    ticker_.join();
  }
  if (shown_) err_ << "\r\x1b[K" << std::flush;
}

void Progress::Working(std::string member) {
  std::lock_guard lock(mutex_);
  member_ = std::move(member);
}

void Progress::Advance(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  done_ += bytes;
}

std::string Progress::Line(const std::string& archive,
                           const std::string& member, std::uint64_t done,
                           std::uint64_t total, std::int64_t seconds) {
  // Rounds down, so 199 of 200 bytes give 99; a total of zero counts as finished.
  const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
  std::string line = "pak: " + archive + ": " + std::to_string(percent) +
                     "% done, " + std::to_string(seconds) + " s";
  if (!member.empty()) line += ", now " + member;
  // Kept within a line of 80 columns, so that the return goes back over
  // all of it.
  if (line.size() > 79) line.resize(79);
  return line;
}

void Progress::Tick(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    // The predicate is always false, so only a full second or a stop request ends the wait. Work
    // that ends within the first second shows nothing.
    wake_.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
    if (stop.stop_requested()) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - start_)
                             .count();
    err_ << '\r' << Line(archive_, member_, done_, total_, seconds) << "\x1b[K"
         << std::flush;
    shown_ = true;
  }
}

}  // namespace kelvaro::archiver
