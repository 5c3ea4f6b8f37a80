#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "errors/error_number.h"
#include "platform/environment/environment.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"
#include "platform/process/command_runner.h"
#include "platform/process/default_signal_attributes-posix.h"
#include "platform/process/held_start.h"
#include "platform/process/interpreter_lookup.h"
#include "platform/process/program_directory.h"
#include "platform/process/reason_channel.h"
#include "platform/process/wait_status-posix.h"
#include "platform/terminal/terminal.h"

namespace kelvaro::platform {
namespace {

// Gives the terminal and the break key to the child for as long as it runs,
// and takes them back on every way out.
class ChildTerminalLease {
 public:
  ChildTerminalLease(Terminal& terminal, BreakKey& break_key)
      : terminal_(terminal), break_key_(break_key) {
    terminal_.ReleaseForChild();
    break_key_.IgnoreWhileChildRuns();
  }
  ~ChildTerminalLease() {
    break_key_.WatchAgain();
    terminal_.TakeBackAfterChild();
  }
  ChildTerminalLease(const ChildTerminalLease&) = delete;
  ChildTerminalLease& operator=(const ChildTerminalLease&) = delete;

 private:
  Terminal& terminal_;
  BreakKey& break_key_;
};

// The environment of one child: the program's own entries and the current
// directories of the drives, as the array that a new program takes.
class ChildEnvironment {
 public:
  ChildEnvironment(std::vector<std::string>& entries,
                   std::vector<std::string> current_directories)
      : current_directories_(std::move(current_directories)) {
    pointers_.reserve(entries.size() + current_directories_.size() + 1);
    for (std::string& entry : entries) pointers_.push_back(entry.data());
    for (std::string& entry : current_directories_) {
      pointers_.push_back(entry.data());
    }
    pointers_.push_back(nullptr);
  }

  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::string> current_directories_;
  std::vector<char*> pointers_;  // into the entries, ended by a null
};

extern "C" void NoteChildEnded(int) {}

// Holds back the end of a child and the requests to end the run for the
// length of a wait, so that a wait for either misses neither: each is
// looked at with them held, and sigsuspend lets them in and waits in one
// step.
class WaitSignals {
 public:
  WaitSignals() {
    struct sigaction action {};
    action.sa_handler = NoteChildEnded;
    sigemptyset(&action.sa_mask);
    // Without a handler of its own the end of a child would not end the
    // suspension.
    sigaction(SIGCHLD, &action, &previous_child_action_);
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : {SIGCHLD, SIGTERM, SIGHUP}) {
      sigaddset(&held, signal_number);
    }
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~WaitSignals() {
    sigprocmask(SIG_SETMASK, &before_, nullptr);
    sigaction(SIGCHLD, &previous_child_action_, nullptr);
  }
  WaitSignals(const WaitSignals&) = delete;
  WaitSignals& operator=(const WaitSignals&) = delete;

  void Suspend() const { sigsuspend(&before_); }

 private:
  sigset_t before_;
  struct sigaction previous_child_action_ {};
};

int SignalOf(BreakCause cause) {
  return cause == BreakCause::kHangUp ? SIGHUP : SIGTERM;
}

// Waits for the child to end. A request to end the run that comes
// meanwhile is passed on to the child, once: the run ends as after a break
// when the child has stopped, and never leaves it running.
CommandOutcome WaitForChild(pid_t child, const BreakKey& break_key,
                            const WaitSignals& signals) {
  bool passed_on = false;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return OutcomeOfWaitStatus(status);
    if (ended < 0 && errno != EINTR) return CommandOutcome{};
    if (!passed_on && break_key.Pressed() &&
        break_key.Cause() != BreakCause::kBreakKey) {
      kill(child, SignalOf(break_key.Cause()));
      passed_on = true;
      continue;
    }
    signals.Suspend();
  }
}

class HostCommandRunner : public CommandRunner {
 public:
  HostCommandRunner(const Environment& environment, FileSystem& files,
                    Terminal& terminal, BreakKey& break_key)
      : files_(files),
        terminal_(terminal),
        break_key_(break_key),
        environment_entries_(environment.Entries()),
        interpreter_(environment, files, DirectoryOfThisProgram()) {
    // The child gets the program's environment as it is, but for the
    // current directories of the drives, which it gets as they stand when
    // it starts.
    std::erase_if(environment_entries_, [](const std::string& entry) {
      return DriveMap::IsCurrentDirectoryEntry(entry) ||
             entry.starts_with(std::string(kReasonDescriptorVariable) + "=") ||
             IsHoldEntry(entry);
    });
    if (std::string entry = reasons_.EnvironmentEntry(); !entry.empty()) {
      environment_entries_.push_back(std::move(entry));
    }
  }
  HostCommandRunner(const HostCommandRunner&) = delete;
  HostCommandRunner& operator=(const HostCommandRunner&) = delete;

  CommandOutcome RunCommandLine(const std::string& command_line) override {
    last_start_failure_.reset();
    CheckLineLength(command_line, line_limit());
    std::string program = interpreter_.LocateToStart(&last_start_failure_);

    // The command line travels as one argument: no shell ever parses it.
    std::string slash_c = "/C";
    std::string line = command_line;
    std::vector<char*> argv = {program.data(), slash_c.data(), line.data(),
                               nullptr};

    CommandOutcome outcome;
    reasons_.Empty();
    {
      DefaultSignalAttributes attributes;
      ChildTerminalLease lease(terminal_, break_key_);
      const WaitSignals signals;
      pid_t child = 0;
      ChildEnvironment environment(environment_entries_,
                                   files_.Drives().CurrentDirectoryEntries());
      const int error =
          posix_spawn(&child, program.c_str(), nullptr, attributes.get(),
                      argv.data(), environment.get());
      if (error != 0) {
        interpreter_.RaiseNotStarted(program, error, &last_start_failure_);
      }
      outcome = WaitForChild(child, break_key_, signals);
    }
    files_.OutsideProgramRan();
    if (!outcome.Succeeded()) outcome.reason = reasons_.LastLine();
    // A user who pressed Ctrl+C during the child means the whole run.
    if (outcome.signaled && outcome.signal_number == SIGINT) break_key_.Press();
    return outcome;
  }

  std::optional<InterpreterStartFailure> LastStartFailure() const override {
    return last_start_failure_;
  }

 private:
  FileSystem& files_;
  Terminal& terminal_;
  BreakKey& break_key_;
  ReasonChannel reasons_;
  std::vector<std::string> environment_entries_;
  const InterpreterLookup interpreter_;
  std::optional<InterpreterStartFailure> last_start_failure_;
};

}  // namespace

std::unique_ptr<CommandRunner> CreateHostCommandRunner(
    const Environment& environment, FileSystem& files, Terminal& terminal,
    BreakKey& break_key) {
  return std::make_unique<HostCommandRunner>(environment, files, terminal,
                                             break_key);
}

}  // namespace kelvaro::platform
