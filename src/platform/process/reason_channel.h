// The line on which a program tells the run why it failed: a scratch file
// that every line's child inherits, named to it by the environment entry
// kReasonDescriptorVariable (command_runner.h).
#ifndef KELVARO_PLATFORM_PROCESS_REASON_CHANNEL_H_
#define KELVARO_PLATFORM_PROCESS_REASON_CHANNEL_H_

#include <string>
#include <string_view>

namespace kelvaro::platform {

// The runner's side: an unnamed scratch file, emptied before each line.
class ReasonChannel {
 public:
  ReasonChannel();
  ~ReasonChannel();
  ReasonChannel(const ReasonChannel&) = delete;
  ReasonChannel& operator=(const ReasonChannel&) = delete;

  // The entry to hand the child ("KELVARO_REASON_FD=5"); empty when no
  // scratch file could be made, and the run goes on without reasons.
  std::string EnvironmentEntry() const;
  // The entry for a child that finds the file at `descriptor`.
  std::string EnvironmentEntryAt(int descriptor) const;
  int descriptor() const { return fd_; }
  void Empty();
  // The last line written since Empty, without its line end; empty for
  // none.
  std::string LastLine() const;

 private:
  int fd_ = -1;
};

// The program's side: writes the line, ended, on the descriptor the
// environment names; nothing when it names none.
void PassReasonOn(std::string_view line);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_REASON_CHANNEL_H_
