#include "platform/process/job_starter-linux.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace kelvaro::platform {
namespace {

// A request: this header, then the program, the arguments and the
// environment entries, each ended by a zero byte; the descriptors travel
// beside it in the order of StartDescriptors, the absent ones left out.
struct RequestHeader {
  std::uint32_t arguments = 0;
  std::uint32_t entries = 0;
  std::uint32_t has_hold = 0;
  std::uint32_t has_reason = 0;
  std::int32_t nice_increment = 0;
};

constexpr std::size_t kMostRequest = 256 * 1024;
constexpr std::size_t kMostStrings = 8192;
constexpr std::size_t kMostDescriptors = 6;
// Where the child first moves what it was handed, above every number it
// puts a descriptor at.
constexpr int kAboveStandardPlaces = 10;

// The starter's own memory: it makes no allocation once forked, from a
// program that may have other threads.
char request_bytes[kMostRequest];
std::array<char*, kMostStrings> arguments_of_child;
std::array<char*, kMostStrings> entries_of_child;

// The signals meant for the run, which the starter ignores; every other
// has its default action there.
constexpr std::array<int, 8> kIgnoredByStarter = {
    SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU};

// Gives the signals meant for the run the handler (SIG_IGN, SIG_DFL).
void HandleSignalsOfTheRun(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kIgnoredByStarter) {
    sigaction(signal_number, &action, nullptr);
  }
}

void DefaultSignalHandling() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);
  }
}

// Lowers a child's scheduling weight; raising the niceness of one's own
// process needs no privilege. Left as it is when it cannot be told or changed:
// the child then competes as any other.
void AddNiceness(pid_t child, int increment) {
  if (increment == 0) return;
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(child));
  if (now == -1 && errno != 0) return;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(child), now + increment);
}

[[noreturn]] void BecomeChild(const RequestHeader& header, char* program,
                              const int* handed, int handed_count) {
  int moved[kMostDescriptors];
  for (int i = 0; i < handed_count; ++i) {
    moved[i] = ::fcntl(handed[i], F_DUPFD_CLOEXEC, kAboveStandardPlaces);
  }
  ::dup2(moved[0], STDIN_FILENO);
  ::dup2(moved[1], STDOUT_FILENO);
  ::dup2(moved[2], STDERR_FILENO);
  int next = 4;
  if (header.has_hold) ::dup2(moved[next++], kStartedHoldDescriptor);
  if (header.has_reason) ::dup2(moved[next++], kStartedReasonDescriptor);
  // An ignored signal stays ignored across the exec; the rest have their
  // defaults already.
  HandleSignalsOfTheRun(SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(program, arguments_of_child.data(), entries_of_child.data());
  const int error = errno;
  [[maybe_unused]] const ssize_t written =
      ::write(moved[3], &error, sizeof error);
  ::_exit(127);
}

// What the child of one start is made from, on the starter's stack, which
// the child may read while the starter is held.
struct ChildStart {
  const RequestHeader* header;
  char* program;
  const int* handed;
  int handed_count;
};

// The stack the child runs on until its exec; one child at a time uses it.
alignas(64) char child_stack[64 * 1024];

int StartChild(void* start) {
  const ChildStart& child = *static_cast<const ChildStart*>(start);
  BecomeChild(*child.header, child.program, child.handed, child.handed_count);
}

// Splits the strings after the header into the program, the arguments and
// the entries; false when they do not add up.
bool TakeStrings(const RequestHeader& header, std::size_t size,
                 char** program) {
  if (header.arguments + 1 >= kMostStrings ||
      header.entries + 1 >= kMostStrings) {
    return false;
  }
  std::size_t at = sizeof header;
  const auto next_string = [&]() -> char* {
    if (at >= size) return nullptr;
    char* start = request_bytes + at;
    const void* end = std::memchr(start, '\0', size - at);
    if (end == nullptr) return nullptr;
    at = static_cast<std::size_t>(static_cast<const char*>(end) -
                                  request_bytes) +
         1;
    return start;
  };
  *program = next_string();
  if (*program == nullptr) return false;
  for (std::uint32_t i = 0; i < header.arguments; ++i) {
    if ((arguments_of_child[i] = next_string()) == nullptr) return false;
  }
  arguments_of_child[header.arguments] = nullptr;
  for (std::uint32_t i = 0; i < header.entries; ++i) {
    if ((entries_of_child[i] = next_string()) == nullptr) return false;
  }
  entries_of_child[header.entries] = nullptr;
  return true;
}

pid_t StartOne(const msghdr& message, std::size_t size) {
  int handed[kMostDescriptors];
  int handed_count = 0;
  for (cmsghdr* control = CMSG_FIRSTHDR(&message); control != nullptr;
       control = CMSG_NXTHDR(const_cast<msghdr*>(&message), control)) {
    if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_RIGHTS)
      continue;
    const std::size_t count = (control->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count && handed_count < 6; ++i) {
      std::memcpy(&handed[handed_count++], CMSG_DATA(control) + i * sizeof(int),
                  sizeof(int));
    }
  }
  pid_t pid = -1;
  RequestHeader header;
  char* program = nullptr;
  if (size >= sizeof header &&
      (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0) {
    std::memcpy(&header, request_bytes, sizeof header);
    const int wanted =
        4 + (header.has_hold ? 1 : 0) + (header.has_reason ? 1 : 0);
    if (handed_count == wanted && TakeStrings(header, size, &program)) {
      // The child is made the child of the program the starter serves. It
      // shares the starter's memory until its exec, on a stack of its own,
      // with the starter held meanwhile: a copy of the starter's page
      // tables, and the faults of its every write after each copy, made a
      // start cost the starter half a millisecond, which the walk waited
      // for.
      ChildStart start{&header, program, handed, handed_count};
      pid = ::clone(StartChild, child_stack + sizeof child_stack,
                    CLONE_VM | CLONE_VFORK | CLONE_PARENT | SIGCHLD, &start);
      // Once it runs the program, which the starter was held for: so that
      // the child's own steps up to the exec, which hold the starter, are
      // not held back by the weight it is given.
      if (pid > 0) AddNiceness(pid, header.nice_increment);
    }
  }
  for (int i = 0; i < handed_count; ++i) ::close(handed[i]);
  return pid < 0 ? -1 : pid;
}

[[noreturn]] void Serve(int channel) {
  for (;;) {
    iovec bytes{request_bytes, sizeof request_bytes};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
    msghdr message{};
    message.msg_iov = &bytes;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    // The program it serves has gone, or let it go.
    if (got <= 0) ::_exit(0);
    const pid_t pid = StartOne(message, static_cast<std::size_t>(got));
    if (::send(channel, &pid, sizeof pid, MSG_NOSIGNAL) != sizeof pid) {
      ::_exit(0);
    }
  }
}

// The starter, just forked: it ends with the program (PR_SET_PDEATHSIG,
// and the end of its channel), ignores the signals meant for the run, and
// keeps no descriptor of the program but its channel.
[[noreturn]] void BecomeStarter(int channel, pid_t program) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != program) ::_exit(0);
  DefaultSignalHandling();
  HandleSignalsOfTheRun(SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (channel > STDERR_FILENO + 1) {
    ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(channel - 1), 0);
  }
  ::close_range(static_cast<unsigned>(channel + 1), ~0U, 0);
  Serve(channel);
}

}  // namespace

std::unique_ptr<JobStarter> JobStarter::Create() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    return nullptr;
  }
  UniqueDescriptor ours(ends[0]);
  UniqueDescriptor theirs(ends[1]);
  const pid_t program = ::getpid();
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // No handler of this program runs in the starter before it has put the
  // defaults back.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ours.get());
    BecomeStarter(theirs.get(), program);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return nullptr;
  return std::unique_ptr<JobStarter>(new JobStarter(pid, std::move(ours)));
}

JobStarter::~JobStarter() {
  channel_ = UniqueDescriptor();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool JobStarter::Request(const char* program, const std::vector<char*>& argv,
                         const std::vector<char*>& environment,
                         const StartDescriptors& descriptors) {
  if (!channel_) return false;
  RequestHeader header;
  header.arguments = static_cast<std::uint32_t>(argv.size() - 1);
  header.entries = static_cast<std::uint32_t>(environment.size() - 1);
  header.has_hold = descriptors.hold >= 0;
  header.has_reason = descriptors.reason >= 0;
  header.nice_increment = descriptors.nice_increment;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(program).push_back('\0');
  for (const char* text : argv) {
    if (text != nullptr) bytes.append(text).push_back('\0');
  }
  for (const char* text : environment) {
    if (text != nullptr) bytes.append(text).push_back('\0');
  }
  if (bytes.size() > kMostRequest || argv.size() >= kMostStrings ||
      environment.size() >= kMostStrings) {
    return false;
  }
  std::array<int, kMostDescriptors> handed{};
  std::size_t count = 0;
  for (const int descriptor :
       {descriptors.input, descriptors.output, descriptors.error_output,
        descriptors.report_failure, descriptors.hold, descriptors.reason}) {
    if (descriptor >= 0) handed[count++] = descriptor;
  }
  iovec payload{bytes.data(), bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)]{};
  msghdr message{};
  message.msg_iov = &payload;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int) * count);
  std::memcpy(CMSG_DATA(rights), handed.data(), sizeof(int) * count);
  ssize_t sent;
  do {
    sent = ::sendmsg(channel_.get(), &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(bytes.size())) {
    channel_ = UniqueDescriptor();
    return false;
  }
  return true;
}

pid_t JobStarter::NextAnswer() {
  if (!channel_) return -1;
  pid_t pid = -1;
  ssize_t got;
  do {
    got = ::recv(channel_.get(), &pid, sizeof pid, 0);
  } while (got < 0 && errno == EINTR);
  if (got != sizeof pid) {
    channel_ = UniqueDescriptor();
    return -1;
  }
  return pid;
}

}  // namespace kelvaro::platform
