#include "platform/process/interpreter_lookup.h"

#include <utility>

#include "platform/environment/environment.h"
#include "platform/files/file_system.h"

namespace kelvaro::platform {

InterpreterLookup::InterpreterLookup(const Environment& environment,
                                     FileSystem& files,
                                     std::string own_directory)
    : files_(files),
      comspec_(LookupEntry(environment.Entries(), "COMSPEC")),
      own_interpreter_(std::move(own_directory) + "/kelvaro-command") {}

std::optional<std::string> InterpreterLookup::Locate() const {
  if (!comspec_) return own_interpreter_;
  if (!comspec_->empty() && comspec_->front() == '/') return *comspec_;
  std::string host_path;
  if (files_.ResolveExistingPath(*comspec_, &host_path) != 0) {
    return std::nullopt;
  }
  return host_path;
}

InterpreterStartFailure InterpreterLookup::NotFound() const {
  return NotStarted(comspec_.value_or(own_interpreter_),
                    "no such file on the drives");
}

InterpreterStartFailure InterpreterLookup::NotStarted(
    const std::string& tried, std::string reason) const {
  return InterpreterStartFailure{tried, WhereLookedFor(), std::move(reason)};
}

const char* InterpreterLookup::WhereLookedFor() const {
  if (!comspec_) return "beside kelvaro, as COMSPEC is not set";
  if (!comspec_->empty() && comspec_->front() == '/') {
    return "where COMSPEC names it";
  }
  return "on the drives, where COMSPEC names it";
}

}  // namespace kelvaro::platform
