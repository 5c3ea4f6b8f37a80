#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/descriptor/unique_descriptor.h"
#include "platform/environment/environment.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_system.h"
#include "platform/process/background_commands.h"
#include "platform/process/held_start.h"
#include "platform/process/interpreter_lookup.h"
#include "platform/process/program_directory.h"
#include "platform/process/reason_channel.h"
#include "platform/process/wait_status-posix.h"

namespace kelvaro::platform {
namespace {

// The children a signal that ends this program stops first: a slot holds a
// process id or 0. Lock-free atomics, so that the handler may read them.
constexpr std::size_t kMostJobs = 256;
std::array<std::atomic<pid_t>, kMostJobs> running_children{};

constexpr std::array kEndingSignals = {SIGTERM, SIGHUP, SIGQUIT};
std::array<struct sigaction, kEndingSignals.size()> previous_actions{};

std::size_t IndexOfSignal(int signal_number) {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (kEndingSignals[i] == signal_number) return i;
  }
  return 0;
}

// Stops every child started ahead, then lets the signal do what it did
// before: the program ends, and no archiver goes on converting an archive
// whose rename will never come.
extern "C" void StopChildrenAndPassOn(int signal_number) {
  const int saved_errno = errno;
  for (std::atomic<pid_t>& slot : running_children) {
    const pid_t pid = slot.load();
    if (pid > 0) ::kill(pid, SIGTERM);
  }
  const struct sigaction& previous =
      previous_actions[IndexOfSignal(signal_number)];
  if (previous.sa_handler == SIG_IGN) {
    errno = saved_errno;
    return;
  }
  const bool is_function = previous.sa_handler != SIG_DFL;
  if (!is_function || (previous.sa_flags & SA_RESETHAND) != 0) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
  }
  if (is_function) {
    previous.sa_handler(signal_number);
  } else {
    ::raise(signal_number);
  }
  errno = saved_errno;
}

class EndingSignalsStopChildren {
 public:
  EndingSignalsStopChildren() {
    struct sigaction action {};
    action.sa_handler = StopChildrenAndPassOn;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], &action, &previous_actions[i]);
    }
  }
  ~EndingSignalsStopChildren() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], &previous_actions[i], nullptr);
    }
  }
  EndingSignalsStopChildren(const EndingSignalsStopChildren&) = delete;
  EndingSignalsStopChildren& operator=(const EndingSignalsStopChildren&) =
      delete;
};

// Whether this program's output and error output are one file, so that a
// child's two streams are kept in one, in the order it wrote them.
bool OutputsAreOneFile() {
  struct stat out {};
  struct stat err {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) {
    return false;
  }
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      // A closed or full output loses the text; the run goes on.
      return;
    }
  }
}

void CopyKeptOutput(int kept, int to) {
  if (::lseek(kept, 0, SEEK_SET) != 0) return;
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t got = ::read(kept, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    WriteAll(to, buffer.data(), static_cast<std::size_t>(got));
  }
}

// Holds back every signal for its lifetime, so that no handler of this
// program runs in a child between fork and exec.
class AllSignalsHeld {
 public:
  AllSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  ~AllSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  AllSignalsHeld(const AllSignalsHeld&) = delete;
  AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// What a child needs, made before the fork: the child itself only calls
// functions that are safe between fork and exec.
struct ChildStart {
  const char* program;
  char* const* argv;
  char* const* environment;
  int input;           // /dev/null
  int output;          // standard output of the child
  int error_output;    // its standard error
  int report_failure;  // the write end of a pipe closed by a good exec
  int hold;            // the interpreter's end of its hold, or -1
};

[[noreturn]] void BecomeChild(const ChildStart& start) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);
  }
  ::dup2(start.input, STDIN_FILENO);
  ::dup2(start.output, STDOUT_FILENO);
  ::dup2(start.error_output, STDERR_FILENO);
  if (start.hold >= 0) ::fcntl(start.hold, F_SETFD, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(start.program, start.argv, start.environment);
  const int error = errno;
  [[maybe_unused]] const ssize_t written =
      ::write(start.report_failure, &error, sizeof error);
  ::_exit(127);
}

struct Job {
  pid_t pid = 0;
  std::size_t slot = 0;  // in running_children
  UniqueDescriptor output;
  UniqueDescriptor error_output;  // none when the two are kept in one
  // Holds the errno of an exec that failed; read once the child ended.
  UniqueDescriptor start_failure;
  bool ended = false;
  // The run's end of the hold of a job started held; none once released.
  UniqueDescriptor hold;
  CommandOutcome outcome;
  // Where the job's programs tell why they failed.
  std::unique_ptr<ReasonChannel> reasons;
};

class HostBackgroundCommands : public BackgroundCommands {
 public:
  HostBackgroundCommands(const Environment& environment, FileSystem& files)
      : environment_entries_(environment.Entries()),
        interpreter_(environment, files, DirectoryOfThisProgram()),
        outputs_are_one_file_(OutputsAreOneFile()) {
    std::erase_if(environment_entries_, [](const std::string& entry) {
      return DriveMap::IsCurrentDirectoryEntry(entry) ||
             entry.starts_with(std::string(kReasonDescriptorVariable) + "=");
    });
  }
  ~HostBackgroundCommands() override {
    while (!jobs_.empty()) StopAndForget(jobs_.begin()->first);
  }
  HostBackgroundCommands(const HostBackgroundCommands&) = delete;
  HostBackgroundCommands& operator=(const HostBackgroundCommands&) = delete;

  std::optional<BackgroundJob> Start(
      const std::string& command_line,
      const std::vector<std::string>& current_directories) override {
    return StartJob(command_line, current_directories, /*held=*/false);
  }

  std::optional<BackgroundJob> StartHeld(
      const std::string& command_line,
      const std::vector<std::string>& current_directories) override {
    return StartJob(command_line, current_directories, /*held=*/true);
  }

  bool Release(BackgroundJob id) override {
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return false;
    Job& job = found->second;
    if (!job.hold) return !job.ended;
    if (job.ended || !TakeSlot(job)) {
      StopAndForget(id);
      return false;
    }
    const char release = 'R';
    ssize_t sent;
    do {
      sent = ::send(job.hold.get(), &release, 1, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != 1) {
      // It ended while held (the break key reaches it too): nothing ran.
      StopAndForget(id);
      return false;
    }
    // The byte stays readable once the run's end is closed.
    job.hold = UniqueDescriptor();
    running_children[job.slot].store(job.pid);
    ++running_;
    return true;
  }

  std::size_t Running() const override { return running_; }

  bool HasEnded(BackgroundJob job) const override {
    const auto found = jobs_.find(job);
    return found == jobs_.end() || found->second.ended;
  }

  std::optional<BackgroundJob> WaitForAny() override {
    if (running_ == 0) return std::nullopt;
    for (;;) {
      siginfo_t info{};
      // Looked at, not yet collected: the status is collected below for a
      // child of ours only.
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
        // A signal came: the caller looks at what it asked for.
        if (errno == EINTR) return std::nullopt;
        return WaitForOldest();
      }
      for (auto& [id, job] : jobs_) {
        if (!job.ended && job.pid == info.si_pid) {
          Collect(job);
          return id;
        }
      }
      return WaitForOldest();
    }
  }

  bool FailedToStart(BackgroundJob id) override {
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return false;
    Job& job = found->second;
    if (!job.ended) Collect(job);
    int error = 0;
    return ::read(job.start_failure.get(), &error, sizeof error) ==
           static_cast<ssize_t>(sizeof error);
  }

  CommandOutcome ShowOutputAndForget(BackgroundJob id) override {
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return CommandOutcome{};
    Job& job = found->second;
    if (!job.ended) Collect(job);
    CopyKeptOutput(job.output.get(), STDOUT_FILENO);
    if (job.error_output) CopyKeptOutput(job.error_output.get(), STDERR_FILENO);
    CommandOutcome outcome = job.outcome;
    if (!outcome.Succeeded() && job.reasons) {
      outcome.reason = job.reasons->LastLine();
    }
    jobs_.erase(found);
    return outcome;
  }

  void PassOnEndRequest(BackgroundJob id, BreakCause cause) override {
    const auto found = jobs_.find(id);
    if (found == jobs_.end() || found->second.ended) return;
    ::kill(found->second.pid, cause == BreakCause::kHangUp ? SIGHUP : SIGTERM);
  }

  void StopAndForget(BackgroundJob id) override {
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return;
    Job& job = found->second;
    if (!job.ended) {
      // A held job has done nothing and will do nothing: it is ended at
      // once, not asked to, so that the turn does not wait for it to load.
      ::kill(job.pid, job.hold ? SIGKILL : SIGTERM);
      Collect(job);
    }
    jobs_.erase(found);
  }

 private:
  // A held job waits outside running_children: it does nothing that a
  // signal ending this program need stop, and its hold closes with it.
  std::optional<BackgroundJob> StartJob(
      const std::string& command_line,
      const std::vector<std::string>& current_directories, bool start_held) {
    if (!FitsDosCommandTail(command_line)) return std::nullopt;
    const std::optional<std::size_t> slot =
        start_held ? std::optional<std::size_t>(0) : FreeSlot();
    if (!slot) return std::nullopt;
    const std::optional<std::string> interpreter = interpreter_.Locate();
    if (!interpreter) return std::nullopt;

    Job job;
    job.output =
        UniqueDescriptor(::memfd_create("kelvaro-output", MFD_CLOEXEC));
    if (!job.output) return std::nullopt;
    if (!outputs_are_one_file_) {
      job.error_output =
          UniqueDescriptor(::memfd_create("kelvaro-errors", MFD_CLOEXEC));
      if (!job.error_output) return std::nullopt;
    }

    std::vector<std::string> environment = environment_entries_;
    environment.insert(environment.end(), current_directories.begin(),
                       current_directories.end());
    job.reasons = std::make_unique<ReasonChannel>();
    if (std::string entry = job.reasons->EnvironmentEntry(); !entry.empty()) {
      environment.push_back(std::move(entry));
    }
    UniqueDescriptor interpreter_hold;
    if (start_held) {
      int ends[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return std::nullopt;
      }
      job.hold = UniqueDescriptor(ends[0]);
      interpreter_hold = UniqueDescriptor(ends[1]);
      // The child's standard descriptors are put in place over 0 to 2.
      if (interpreter_hold.get() <= STDERR_FILENO) return std::nullopt;
      environment.push_back(std::string(kHoldDescriptorVariable) + "=" +
                            std::to_string(interpreter_hold.get()));
    }
    std::vector<char*> environment_pointers;
    environment_pointers.reserve(environment.size() + 1);
    for (std::string& entry : environment) {
      environment_pointers.push_back(entry.data());
    }
    environment_pointers.push_back(nullptr);

    // The command line travels as one argument: no shell ever parses it.
    std::string program = *interpreter;
    std::string slash_c = "/C";
    std::string line = command_line;
    std::vector<char*> argv = {program.data(), slash_c.data(), line.data(),
                               nullptr};
    const UniqueDescriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int failure_pipe[2];
    if (!input || ::pipe2(failure_pipe, O_CLOEXEC) != 0) return std::nullopt;
    job.start_failure = UniqueDescriptor(failure_pipe[0]);
    const UniqueDescriptor report_failure(failure_pipe[1]);
    const ChildStart start{
        program.c_str(),
        argv.data(),
        environment_pointers.data(),
        input.get(),
        job.output.get(),
        job.error_output ? job.error_output.get() : job.output.get(),
        report_failure.get(),
        interpreter_hold ? interpreter_hold.get() : -1};
    if (!signals_) signals_.emplace();
    {
      // A fork, not a spawn: a spawn holds this process until the child
      // has been scheduled and has started the program, which on a busy
      // machine costs more than the fork and is time the walk waits.
      const AllSignalsHeld held;
      job.pid = ::fork();
      if (job.pid == 0) BecomeChild(start);
    }
    if (job.pid < 0) return std::nullopt;
    if (!start_held) {
      job.slot = *slot;
      running_children[job.slot].store(job.pid);
      ++running_;
    }
    const BackgroundJob id = next_id_++;
    jobs_.emplace(id, std::move(job));
    return id;
  }

  // A released job takes a slot, as any running job.
  bool TakeSlot(Job& job) {
    const std::optional<std::size_t> slot = FreeSlot();
    if (!slot) return false;
    job.slot = *slot;
    return true;
  }

  std::optional<std::size_t> FreeSlot() const {
    for (std::size_t i = 0; i < running_children.size(); ++i) {
      if (running_children[i].load() == 0) return i;
    }
    return std::nullopt;
  }

  // Waits for the job's end and notes how it ended.
  void Collect(Job& job) {
    int status = 0;
    while (::waitpid(job.pid, &status, 0) < 0) {
      if (errno != EINTR) break;
    }
    job.ended = true;
    job.outcome = OutcomeOfWaitStatus(status);
    if (job.hold) return;  // never counted among the running
    running_children[job.slot].store(0);
    --running_;
  }

  // A child that is none of ours ended (this program starts no other in
  // the background); the oldest of ours is waited for instead.
  std::optional<BackgroundJob> WaitForOldest() {
    for (auto& [id, job] : jobs_) {
      // A held job ends only when let go.
      if (!job.ended && !job.hold) {
        Collect(job);
        return id;
      }
    }
    return std::nullopt;
  }

  std::vector<std::string> environment_entries_;
  const InterpreterLookup interpreter_;
  const bool outputs_are_one_file_;
  std::optional<EndingSignalsStopChildren> signals_;
  std::map<BackgroundJob, Job> jobs_;
  BackgroundJob next_id_ = 1;
  std::size_t running_ = 0;
};

}  // namespace

std::unique_ptr<BackgroundCommands> CreateHostBackgroundCommands(
    const Environment& environment, FileSystem& files) {
  return std::make_unique<HostBackgroundCommands>(environment, files);
}

bool EndedByBreakKey(const CommandOutcome& outcome) {
  return outcome.signaled && outcome.signal_number == SIGINT;
}

std::size_t CoresThisProcessMayUse() {
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
    return static_cast<std::size_t>(std::max(CPU_COUNT(&usable), 1));
  }
  return std::max(std::thread::hardware_concurrency(), 1U);
}

}  // namespace kelvaro::platform
