/*
 * Settles which host path to start as the interpreter, and describes the failure when there is
 * none or its start fails. The constructor reads COMSPEC once; Locate then chooses between the
 * default beside the program, a host path taken as it stands, and a DOS path resolved through the
 * drives. LocateToStart and RaiseNotStarted fill the caller's failure record before they raise, so
 * it can be read after the error.
 */
#include "platform/process/interpreter_lookup.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "errors/error_number.h"
#include "platform/environment/environment.h"
#include "platform/files/file_system.h"

namespace kelvaro::platform {
namespace {

// An entry "COMSPEC=" with nothing after it names no program: the default
// interpreter stands, as when the entry is missing, rather than the drive
// root that an empty DOS path would resolve to.
std::optional<std::string> NamedInterpreter(const Environment& environment) {
  std::optional<std::string> comspec =
      LookupEntry(environment.Entries(), "COMSPEC");
  if (comspec && comspec->empty()) return std::nullopt;
  return comspec;
}

}  // namespace

InterpreterLookup::InterpreterLookup(const Environment& environment,
                                     FileSystem& files,
                                     std::string own_directory)
    : files_(files),
      comspec_(NamedInterpreter(environment)),
      own_interpreter_(std::move(own_directory) + "/kelvaro-command") {}

std::optional<std::string> InterpreterLookup::Locate() const {
  // Neither this path nor a host path from COMSPEC is checked for existence here; a missing
  // program shows only when it is started.
  if (!comspec_) return own_interpreter_;
  // front() has a character to read, because NamedInterpreter turns an empty value into none.
  if (comspec_->front() == '/') return *comspec_;
  std::string host_path;
  if (files_.ResolveExistingPath(*comspec_, &host_path) != 0) {
    return std::nullopt;
  }
  return host_path;
}

InterpreterStartFailure InterpreterLookup::NotFound() const {
  // Locate finds nothing only for a DOS path, so the user is shown COMSPEC's value as written.
  return NotStarted(comspec_.value_or(own_interpreter_),
                    "no such file on the drives");
}

InterpreterStartFailure InterpreterLookup::NotStarted(
    const std::string& tried, std::string reason) const {
  return InterpreterStartFailure{tried, WhereLookedFor(), std::move(reason)};
}

std::string InterpreterLookup::LocateToStart(
    std::optional<InterpreterStartFailure>* failure) const {
  std::optional<std::string> interpreter = Locate();
  if (!interpreter) {
    *failure = NotFound();
    RaiseError(kIllegalFunctionCall);
  }
  return *std::move(interpreter);
}

void InterpreterLookup::RaiseNotStarted(
    const std::string& tried, int error,
    std::optional<InterpreterStartFailure>* failure) const {
  *failure = NotStarted(tried, std::strerror(error));
  RaiseError(error == ENOMEM || error == EAGAIN ? kOutOfMemory
                                                : kIllegalFunctionCall);
}

const char* InterpreterLookup::WhereLookedFor() const {
  // The cases follow the order of Locate, so the text matches the path it chose.
  if (!comspec_) return "beside kelvaro, as COMSPEC is not set";
  if (comspec_->front() == '/') {
    return "where COMSPEC names it";
  }
  return "on the drives, where COMSPEC names it";
}

}  // namespace kelvaro::platform
