#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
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
#include "platform/process/default_signal_attributes-posix.h"
#include "platform/process/held_start.h"
#include "platform/process/interpreter_lookup.h"
#include "platform/process/job_starter-linux.h"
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

// The descriptors a child starts with: its standard input, output and
// error output, and the interpreter's end of a hold, kept open across the
// exec (a descriptor put in its own place loses close-on-exec).
class ChildDescriptors {
 public:
  ChildDescriptors(int input, int output, int error_output, int hold) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, error_output, STDERR_FILENO);
    if (hold >= 0) posix_spawn_file_actions_adddup2(&actions_, hold, hold);
  }
  ~ChildDescriptors() { posix_spawn_file_actions_destroy(&actions_); }
  ChildDescriptors(const ChildDescriptors&) = delete;
  ChildDescriptors& operator=(const ChildDescriptors&) = delete;

  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// A slot of running_children taken by a job whose process id the starter
// has not told yet.
constexpr pid_t kStarting = -1;

struct Job {
  pid_t pid = 0;         // 0 until the starter tells it; -1 when it made none
  std::size_t slot = 0;  // in running_children
  bool counted = false;  // among Running(): started unheld, or released
  UniqueDescriptor output;
  UniqueDescriptor error_output;  // none when the two are kept in one
  // Holds the errno of an exec that failed; read once the child ended.
  UniqueDescriptor start_failure;
  bool ended = false;
  // The run's end of the hold of a job started held; none once released.
  UniqueDescriptor hold;
  // The same socket once released, on which the line tells that it is
  // done; none once told, or once the line ended without telling.
  UniqueDescriptor report;
  CommandOutcome outcome;
  // Where the job's programs tell why they failed.
  std::unique_ptr<ReasonChannel> reasons;
};

class HostBackgroundCommands : public BackgroundCommands {
 public:
  HostBackgroundCommands(const Environment& environment, FileSystem& files)
      : environment_entries_(environment.Entries()),
        interpreter_(environment, files, DirectoryOfThisProgram()),
        outputs_are_one_file_(OutputsAreOneFile()),
        nothing_to_read_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
    std::erase_if(environment_entries_, [](const std::string& entry) {
      return DriveMap::IsCurrentDirectoryEntry(entry) ||
             entry.starts_with(std::string(kReasonDescriptorVariable) + "=");
    });
  }
  ~HostBackgroundCommands() override {
    while (!jobs_.empty()) StopAndForget(jobs_.begin()->first);
    // Lines that told they were done end by themselves at once.
    for (const pid_t pid : told_) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    starter_.reset();
  }
  HostBackgroundCommands(const HostBackgroundCommands&) = delete;
  HostBackgroundCommands& operator=(const HostBackgroundCommands&) = delete;

  std::optional<BackgroundJob> Start(
      const std::string& command_line,
      const std::vector<std::string>& current_directories) override {
    return StartJob(command_line, current_directories, /*held=*/false);
  }

  std::optional<BackgroundJob> StartAhead(
      const std::string& command_line,
      const std::vector<std::string>& current_directories) override {
    return StartJob(command_line, current_directories, /*held=*/false,
                    kAheadNiceIncrement);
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
    Settle(job);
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
    job.report = std::move(job.hold);
    running_children[job.slot].store(job.pid);
    job.counted = true;
    ++running_;
    return true;
  }

  std::size_t Running() const override { return running_; }

  bool HasEnded(BackgroundJob job) const override {
    const auto found = jobs_.find(job);
    return found == jobs_.end() || found->second.ended;
  }

  bool IsDoneNow(BackgroundJob id) override {
    const auto found = jobs_.find(id);
    if (found == jobs_.end() || found->second.ended) return true;
    Job& job = found->second;
    if (job.hold) return false;
    if (job.report) {
      pollfd readable{job.report.get(), POLLIN, 0};
      return ::poll(&readable, 1, 0) > 0;
    }
    // One the starter has not told of yet is looked at later.
    if (job.pid <= 0) return false;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(job.pid), &info,
                    WEXITED | WNOWAIT | WNOHANG) == 0 &&
           info.si_pid == job.pid;
  }

  std::optional<BackgroundJob> WaitForAny(BackgroundJob awaited) override {
    CollectTold();
    if (running_ == 0) return std::nullopt;
    BackgroundJob other = 0;
    switch (WaitForReport(awaited, &other)) {
      case Report::kTold:
        return awaited;
      case Report::kOtherEnded:
        return other;
      case Report::kSignal:
        return std::nullopt;
      case Report::kNone:
      case Report::kNothingYet:
        break;
    }
    for (;;) {
      // Looked at, not yet collected: the status is collected below for a
      // child of ours only.
      siginfo_t info = LookForAnEnd(AwaitedPid(awaited));
      if (info.si_pid == 0 &&
          ::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
        // A signal came: the caller looks at what it asked for.
        if (errno == EINTR) return std::nullopt;
        return WaitForOldest();
      }
      SettleAll();
      if (starter_ && info.si_pid == starter_->pid()) {
        LoseStarter();
        continue;
      }
      if (CollectIfTold(info.si_pid)) continue;
      if (const std::optional<BackgroundJob> id = CollectJobOf(info.si_pid)) {
        return id;
      }
      return WaitForOldest();
    }
  }

  bool FailedToStart(BackgroundJob id) override {
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return false;
    Job& job = found->second;
    if (!job.ended) Collect(job);
    if (job.pid < 0) return true;
    // A spawn here that could not start the interpreter gave no job.
    if (!job.start_failure) return false;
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
    if (found == jobs_.end()) return;
    Settle(found->second);
    if (found->second.ended) return;
    ::kill(found->second.pid, cause == BreakCause::kHangUp ? SIGHUP : SIGTERM);
  }

  void StopAndForget(BackgroundJob id) override {
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return;
    Job& job = found->second;
    Settle(job);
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
  // The niceness is raised by the starter; a job spawned here, without
  // one, keeps this program's.
  std::optional<BackgroundJob> StartJob(
      const std::string& command_line,
      const std::vector<std::string>& current_directories, bool start_held,
      int nice_increment = 0) {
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

    if (!starter_tried_) {
      starter_tried_ = true;
      starter_ = JobStarter::Create();
    }
    const bool through_starter = starter_ != nullptr;

    std::vector<std::string> environment = environment_entries_;
    environment.insert(environment.end(), current_directories.begin(),
                       current_directories.end());
    job.reasons = std::make_unique<ReasonChannel>();
    if (std::string entry = through_starter ? job.reasons->EnvironmentEntryAt(
                                                  kStartedReasonDescriptor)
                                            : job.reasons->EnvironmentEntry();
        !entry.empty()) {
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
                            std::to_string(through_starter
                                               ? kStartedHoldDescriptor
                                               : interpreter_hold.get()));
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
    if (!nothing_to_read_) return std::nullopt;
    const int error_output =
        job.error_output ? job.error_output.get() : job.output.get();
    if (!signals_) signals_.emplace();
    if (through_starter) {
      int failure_pipe[2];
      if (::pipe2(failure_pipe, O_CLOEXEC) != 0) return std::nullopt;
      job.start_failure = UniqueDescriptor(failure_pipe[0]);
      const UniqueDescriptor report_failure(failure_pipe[1]);
      StartDescriptors descriptors;
      descriptors.input = nothing_to_read_.get();
      descriptors.output = job.output.get();
      descriptors.error_output = error_output;
      descriptors.report_failure = report_failure.get();
      descriptors.hold = interpreter_hold ? interpreter_hold.get() : -1;
      descriptors.reason = job.reasons->descriptor();
      descriptors.nice_increment = nice_increment;
      if (!starter_->Request(program.c_str(), argv, environment_pointers,
                             descriptors)) {
        // Gone or refused: the rest is started here, this line at its
        // turn.
        LoseStarter();
        return std::nullopt;
      }
      job.pid = 0;
    } else {
      const ChildDescriptors descriptors(
          nothing_to_read_.get(), job.output.get(), error_output,
          interpreter_hold ? interpreter_hold.get() : -1);
      // An interpreter that cannot be started leaves its line to its turn,
      // which reports it.
      if (::posix_spawn(&job.pid, program.c_str(), descriptors.get(),
                        attributes_.get(), argv.data(),
                        environment_pointers.data()) != 0) {
        return std::nullopt;
      }
    }
    if (!start_held) {
      job.slot = *slot;
      job.counted = true;
      running_children[job.slot].store(job.pid == 0 ? kStarting : job.pid);
      ++running_;
    }
    const BackgroundJob id = next_id_++;
    jobs_.emplace(id, std::move(job));
    if (through_starter) unanswered_.push_back(id);
    return id;
  }

  // Takes the starter's answer to the oldest request it has not answered:
  // the job's process id, or no process at all.
  void TakeAnswer() {
    const BackgroundJob id = unanswered_.front();
    unanswered_.pop_front();
    const pid_t pid = starter_ ? starter_->NextAnswer() : -1;
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return;
    Job& job = found->second;
    if (pid > 0) {
      job.pid = pid;
      if (job.counted) running_children[job.slot].store(pid);
      return;
    }
    job.pid = -1;
    job.ended = true;
    job.outcome = CommandOutcome{};
    StopCounting(job);
  }

  // The job's process id is known (or it has none).
  void Settle(Job& job) {
    while (job.pid == 0 && !unanswered_.empty()) TakeAnswer();
  }
  void SettleAll() {
    while (!unanswered_.empty()) TakeAnswer();
  }

  // The starter ended or failed: what it was asked and did not answer
  // started nothing, and the jobs after are started here.
  void LoseStarter() {
    SettleAll();
    starter_.reset();
  }

  // The process id of the job waited for, once the starter told it; 0
  // when it has none to look at.
  pid_t AwaitedPid(BackgroundJob awaited) {
    const auto found = jobs_.find(awaited);
    if (found == jobs_.end()) return 0;
    Job& job = found->second;
    Settle(job);
    return job.ended || job.pid <= 0 ? 0 : job.pid;
  }

  // The walk waits for the child at its turn, most often a REN that takes
  // a fraction of a millisecond: it looks for an end for a moment before
  // it sleeps, since on a machine busy with the archivers ahead a wake-up
  // costs it a scheduler slice, once for every archive. A look at every
  // child goes through all of them (archivers, those waiting for their
  // turn, held RENs) under the lock that each ending child needs, so the
  // awaited child alone is looked at each time, and every child now and
  // then, so that the slot of an archiver that ended meanwhile is filled.
  // Nothing found gives si_pid 0.
  static siginfo_t LookForAnEnd(pid_t awaited) {
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + kLookBeforeSleeping;
    auto look_at_all = start;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      const bool all = awaited <= 0 || now >= look_at_all;
      if (all) look_at_all = now + kLookAtAllEvery;
      siginfo_t info{};
      if (::waitid(all ? P_ALL : P_PID, all ? 0 : static_cast<id_t>(awaited),
                   &info, WEXITED | WNOWAIT | WNOHANG) != 0) {
        return siginfo_t{};
      }
      if (info.si_pid != 0 || now >= until) return info;
    }
  }

  enum class Report { kTold, kOtherEnded, kNone, kSignal, kNothingYet };

  // Waits for the awaited job to tell that it is done, when it is a
  // released line that can: first for a moment without sleeping, as for
  // an end, then asleep. The other children are looked at meanwhile, every
  // 50 microseconds and then every millisecond, so that the slot of an
  // archiver that ends is filled while the line works. kTold: it is done,
  // with the status it told; kOtherEnded: the job put in `other` ended
  // first; kSignal: a signal came meanwhile; kNone: nothing to wait for
  // this way, or the line ended without telling (by a signal), or a child
  // ended that the caller looks into.
  Report WaitForReport(BackgroundJob awaited, BackgroundJob* other) {
    const auto found = jobs_.find(awaited);
    if (found == jobs_.end() || !found->second.report) return Report::kNone;
    Job& job = found->second;
    pollfd readable{job.report.get(), POLLIN, 0};
    constexpr int kLookAtAllEveryMsAsleep = 1;
    const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
    auto look_at_all = std::chrono::steady_clock::now();
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      const bool sleep = now >= until;
      const int ready =
          ::poll(&readable, 1, sleep ? kLookAtAllEveryMsAsleep : 0);
      if (ready < 0) return errno == EINTR ? Report::kSignal : Report::kNone;
      if (ready > 0) break;
      if (!sleep && now < look_at_all) continue;
      look_at_all = now + kLookAtAllEvery;
      if (const Report seen = LookAtTheOthers(job.pid, other);
          seen != Report::kNothingYet) {
        return seen;
      }
    }
    unsigned char bytes[kLineReportSize];
    ssize_t got;
    do {
      got = ::recv(job.report.get(), bytes, sizeof bytes, MSG_WAITALL);
    } while (got < 0 && errno == EINTR);
    job.report = UniqueDescriptor();
    if (got != static_cast<ssize_t>(sizeof bytes)) return Report::kNone;
    std::uint32_t status = 0;
    for (std::size_t i = 0; i < kLineReportSize; ++i) {
      status |= std::uint32_t{bytes[i]} << (8 * i);
    }
    // Its process is collected later: it only ends now.
    told_.push_back(job.pid);
    job.ended = true;
    job.outcome = OutcomeOfWaitStatus(static_cast<int>((status & 0xFF) << 8));
    StopCounting(job);
    return Report::kTold;
  }

  // Whether a child other than `awaited` ended: kOtherEnded with the job
  // collected and put in `other`; kNone for an end the caller looks into
  // (the starter's, or the awaited line's own without telling); kNothingYet
  // when none did (the processes of lines that told are collected
  // meanwhile).
  Report LookAtTheOthers(pid_t awaited, BackgroundJob* other) {
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT | WNOHANG) != 0 ||
          info.si_pid == 0) {
        return Report::kNothingYet;
      }
      if (CollectIfTold(info.si_pid)) continue;
      SettleAll();
      if (info.si_pid == awaited) return Report::kNone;
      const std::optional<BackgroundJob> id = CollectJobOf(info.si_pid);
      if (!id) return Report::kNone;
      *other = *id;
      return Report::kOtherEnded;
    }
  }

  // The job whose process ended, collected; nothing for a process that is
  // no running job's.
  std::optional<BackgroundJob> CollectJobOf(pid_t pid) {
    for (auto& [id, job] : jobs_) {
      if (!job.ended && job.pid == pid) {
        Collect(job);
        return id;
      }
    }
    return std::nullopt;
  }

  // Collects the processes of lines that told they were done and have
  // ended since.
  void CollectTold() {
    std::erase_if(told_, [](pid_t pid) {
      const pid_t got = ::waitpid(pid, nullptr, WNOHANG);
      return got == pid || (got < 0 && errno == ECHILD);
    });
  }

  // Whether the process that ended is a line's that told it was done; it is
  // collected then.
  bool CollectIfTold(pid_t pid) {
    const auto found = std::find(told_.begin(), told_.end(), pid);
    if (found == told_.end()) return false;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    told_.erase(found);
    return true;
  }

  // How long the turn looks for its child's end before it sleeps, and how
  // often it looks at every child meanwhile.
  static constexpr std::chrono::microseconds kLookBeforeSleeping{500};
  static constexpr std::chrono::microseconds kLookAtAllEvery{50};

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
    Settle(job);
    if (job.ended) return;
    int status = 0;
    while (::waitpid(job.pid, &status, 0) < 0) {
      if (errno != EINTR) break;
    }
    job.ended = true;
    job.outcome = OutcomeOfWaitStatus(status);
    StopCounting(job);
  }

  // An ended job gives up its slot and is no longer among Running().
  void StopCounting(Job& job) {
    if (!job.counted) return;
    running_children[job.slot].store(0);
    --running_;
    job.counted = false;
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
  const UniqueDescriptor nothing_to_read_;  // every child's input
  const DefaultSignalAttributes attributes_;
  std::optional<EndingSignalsStopChildren> signals_;
  // Made at the first start; nothing when it cannot be, and the children
  // are then spawned here.
  std::unique_ptr<JobStarter> starter_;
  bool starter_tried_ = false;
  // The jobs asked of the starter whose process id it has not told yet,
  // oldest first.
  std::deque<BackgroundJob> unanswered_;
  std::map<BackgroundJob, Job> jobs_;
  // The processes of lines that told they were done, not yet collected.
  std::vector<pid_t> told_;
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
