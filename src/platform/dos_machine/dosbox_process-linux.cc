#include "platform/dos_machine/dosbox_process-linux.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace kelvaro::platform::dos_machine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Everything the child needs, made before the fork: between fork and exec
// only async-signal-safe calls are made.
struct ChildPlan {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
  UniqueDescriptor input;
  UniqueDescriptor log;
  std::string working_directory;
  std::vector<int> kept;
};

[[noreturn]] void BecomeDosBox(const ChildPlan& plan, pid_t parent,
                               int report) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // A DOSBox whose parent is gone would run a hanging program forever.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  if (::dup2(plan.input.get(), 0) < 0 || ::dup2(plan.log.get(), 1) < 0 ||
      ::dup2(plan.log.get(), 2) < 0 ||
      ::chdir(plan.working_directory.c_str()) != 0) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
  }
  // Nothing else this process has open reaches DOSBox; the report pipe
  // stays open until the exec.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  for (const int kept : plan.kept) ::fcntl(kept, F_SETFD, 0);
  ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// Starts DOSBox; its process id, or -1 with the errno in *error.
pid_t StartDosBox(ChildPlan& plan, int* error) {
  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
    *error = errno;
    return -1;
  }
  UniqueDescriptor report_read(report_pipe[0]);
  UniqueDescriptor report_write(report_pipe[1]);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    *error = errno;
    return -1;
  }
  if (child == 0) BecomeDosBox(plan, parent, report_write.get());
  report_write.Close();
  // The pipe closes at exec: end of file means DOSBox is running.
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got == sizeof child_error) {
    ::waitpid(child, nullptr, 0);
    *error = child_error;
    return -1;
  }
  *error = 0;
  return child;
}

// Waits until the descriptor is readable or the deadline passes; true when
// it became readable.
bool WaitReadable(int descriptor, std::optional<Clock::time_point> deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - Clock::now());
      timeout = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    pollfd watched = {descriptor, POLLIN, 0};
    const int ready = ::poll(&watched, 1, timeout);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// DOSBox as a child process, watched through its pidfd. When the object
// goes before DOSBox was reaped, DOSBox is killed and reaped: no way out
// leaves it running or a zombie.
class DosBoxChild {
 public:
  explicit DosBoxChild(pid_t pid)
      // Through syscall: glibc 2.36's <sys/pidfd.h> declares pidfd_open
      // without C linkage.
      : pid_(pid),
        process_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  DosBoxChild(const DosBoxChild&) = delete;
  DosBoxChild& operator=(const DosBoxChild&) = delete;
  ~DosBoxChild() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    Reap();
  }

  pid_t pid() const { return pid_; }
  bool watchable() const { return process_.valid(); }
  int process_descriptor() const { return process_.get(); }

  void Reap() {
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  // SIGTERM, then SIGKILL once the grace has passed; true when it had to
  // be killed. DOSBox is reaped.
  bool Stop(std::chrono::milliseconds grace) {
    ::kill(pid_, SIGTERM);
    bool killed = false;
    if (!WaitReadable(process_.get(), Clock::now() + grace)) {
      ::kill(pid_, SIGKILL);
      killed = true;
    }
    Reap();
    return killed;
  }

 private:
  pid_t pid_;
  UniqueDescriptor process_;
};

}  // namespace

BreakSignals::BreakSignals() {
  sigemptyset(&held_);
  for (const int signal_number : kHeldSignals) sigaddset(&held_, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &held_, &previous_mask_);
  signals_ =
      UniqueDescriptor(::signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK));
}

BreakSignals::~BreakSignals() {
  Collect();
  signals_.Close();
  ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

int BreakSignals::Collect() {
  if (!signals_.valid()) return taken_;
  signalfd_siginfo info;
  while (::read(signals_.get(), &info, sizeof info) == sizeof info) {
    if (taken_ == 0) taken_ = static_cast<int>(info.ssi_signo);
  }
  return taken_;
}

DosBoxEnding RunDosBox(const DosBoxLaunch& launch, BreakSignals& breaks) {
  DosBoxEnding ending;
  ChildPlan plan;
  plan.arguments = {launch.program, "-conf", launch.config_path};
  plan.environment = {"HOME=" + launch.home, "SDL_VIDEODRIVER=dummy",
                      "SDL_AUDIODRIVER=dummy"};
  plan.argv = NullTerminated(plan.arguments);
  plan.envp = NullTerminated(plan.environment);
  plan.working_directory = launch.working_directory;
  plan.kept = launch.kept_descriptors;
  plan.input = UniqueDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  plan.log = UniqueDescriptor(::open(
      launch.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!plan.input.valid() || !plan.log.valid()) {
    ending.start_error = errno;
    return ending;
  }
  const pid_t started = StartDosBox(plan, &ending.start_error);
  if (started < 0) return ending;
  DosBoxChild child(started);
  if (!child.watchable()) {
    // Without a way to watch it, DOSBox cannot be waited for safely; it is
    // killed as the child goes.
    ending.start_error = errno;
    return ending;
  }
  if (launch.on_started) launch.on_started(static_cast<int>(child.pid()));

  pollfd watched[2] = {{child.process_descriptor(), POLLIN, 0},
                       {breaks.descriptor(), POLLIN, 0}};
  for (;;) {
    if (breaks.Collect() != 0) {
      ending.break_signal = breaks.taken();
      ending.killed = child.Stop(launch.stop_grace);
      return ending;
    }
    const int ready = ::poll(watched, 2, -1);
    if (ready < 0 && errno != EINTR) {
      ending.killed = child.Stop(launch.stop_grace);
      return ending;
    }
    if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
      child.Reap();
      // A break that came with the end still counts as a break.
      ending.break_signal = breaks.Collect();
      return ending;
    }
  }
}

}  // namespace kelvaro::platform::dos_machine
