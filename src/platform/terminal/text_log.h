// A plain text log that the run writes besides its screen (--log FILE).
#ifndef KELVARO_PLATFORM_TERMINAL_TEXT_LOG_H_
#define KELVARO_PLATFORM_TERMINAL_TEXT_LOG_H_

#include <memory>
#include <string>
#include <string_view>

namespace kelvaro::platform {

class TextLog {
 public:
  virtual ~TextLog() = default;
  // Appends the bytes as they are. A log that takes no more (a full disk)
  // loses them; the run goes on.
  virtual void Write(std::string_view bytes) = 0;
};

// The file at `path`, made anew (or emptied) for this run; nothing, with
// the host's words for why in `error`, when it cannot be written.
std::unique_ptr<TextLog> CreateHostLogFile(const std::string& path,
                                           std::string* error);

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_TERMINAL_TEXT_LOG_H_
