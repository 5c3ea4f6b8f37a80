// Progress of a long command on standard error, when that is a terminal:
// once a second, on one line that is cleared again at the end, the member
// being worked on, the share of the bytes done and the seconds gone by.
// Nothing else may write to the error stream while it is shown.
#ifndef KELVARO_PAK_ARCHIVER_PROGRESS_H_
#define KELVARO_PAK_ARCHIVER_PROGRESS_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "pak/archiver/command_context.h"

namespace kelvaro::archiver {

class Progress {
 public:
  // `total` is the bytes the command works through; shown only when the
  // error stream is a terminal and the command is not quiet.
  Progress(const CommandContext& context, std::string archive,
           std::uint64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The member worked on now (its name as printable text).
  void Working(std::string member);
  // Bytes finished.
  void Advance(std::uint64_t bytes);

  // The line shown, without the return and the clearing around it.
  static std::string Line(const std::string& archive, const std::string& member,
                          std::uint64_t done, std::uint64_t total,
                          std::int64_t seconds);

 private:
  void Tick(std::stop_token stop);

  std::ostream& err_;
  const std::string archive_;
  const std::uint64_t total_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::string member_;
  std::uint64_t done_ = 0;
  bool shown_ = false;
  std::jthread ticker_;  // last: it ends before the rest goes
};

}  // namespace kelvaro::archiver

#endif  // KELVARO_PAK_ARCHIVER_PROGRESS_H_
