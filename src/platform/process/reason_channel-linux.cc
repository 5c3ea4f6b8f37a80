#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/process/command_runner.h"
#include "platform/process/reason_channel.h"

namespace kelvaro::platform {
namespace {

// A reason is one line; a program that writes more has its last kept.
constexpr off_t kLongestRead = 4096;

std::string ScratchTemplate() {
  const char* directory = std::getenv("TMPDIR");
  std::string path = (directory != nullptr && directory[0] == '/')
                         ? std::string(directory)
                         : std::string("/tmp");
  return path + "/kelvaro-reason-XXXXXX";
}

}  // namespace

// In memory where the host allows it, else made and unlinked at once, so
// that nothing is left behind whatever ends the run; left open across exec
// on purpose: the interpreter and the program it starts write into it. One
// is made for every line started ahead, and a file made and removed on
// disk each time costs the walk more than the line's own REN.
ReasonChannel::ReasonChannel() {
  fd_ = memfd_create("kelvaro-reason", 0);
  if (fd_ >= 0) return;
  std::string path = ScratchTemplate();
  fd_ = mkstemp(path.data());
  if (fd_ >= 0) unlink(path.c_str());
}

ReasonChannel::~ReasonChannel() {
  if (fd_ >= 0) close(fd_);
}

std::string ReasonChannel::EnvironmentEntry() const {
  if (fd_ < 0) return {};
  return std::string(kReasonDescriptorVariable) + "=" + std::to_string(fd_);
}

std::string ReasonChannel::EnvironmentEntryAt(int descriptor) const {
  if (fd_ < 0) return {};
  return std::string(kReasonDescriptorVariable) + "=" +
         std::to_string(descriptor);
}

void ReasonChannel::Empty() {
  if (fd_ < 0) return;
  if (ftruncate(fd_, 0) != 0) return;
  lseek(fd_, 0, SEEK_SET);
}

std::string ReasonChannel::LastLine() const {
  if (fd_ < 0) return {};
  const off_t size = lseek(fd_, 0, SEEK_END);
  if (size <= 0) return {};
  const off_t start = size > kLongestRead ? size - kLongestRead : 0;
  std::string text(static_cast<std::size_t>(size - start), '\0');
  const ssize_t got = pread(fd_, text.data(), text.size(), start);
  if (got <= 0) return {};
  text.resize(static_cast<std::size_t>(got));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  const std::size_t line_start = text.find_last_of('\n');
  return line_start == std::string::npos ? text : text.substr(line_start + 1);
}

void PassReasonOn(std::string_view line) {
  const char* value =
      std::getenv(std::string(kReasonDescriptorVariable).c_str());
  if (value == nullptr || *value == '\0') return;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  if (*end != '\0' || fd < 0 || fd > 65535) return;
  std::string text(line);
  text += '\n';
  // O_APPEND is not set on the inherited descriptor: each writer goes to
  // the end, so that the last line is the last reason given.
  const int descriptor = static_cast<int>(fd);
  if (lseek(descriptor, 0, SEEK_END) < 0) return;
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = write(descriptor, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace kelvaro::platform
