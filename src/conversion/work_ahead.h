// The archivers of archives ahead of the walk, started before their turn.
// The conversion asks at an archive's turn whether its archiver is already
// under way; everything it shows and does then is what it would have shown
// and done had it started the archiver itself.
#ifndef KELVARO_CONVERSION_WORK_AHEAD_H_
#define KELVARO_CONVERSION_WORK_AHEAD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"
#include "platform/process/command_runner.h"

namespace kelvaro {

// The archive's stamp as it stood before its archiver started, and the file
// it was then, by which the turn tells whether the archiver changed it.
struct StampBeforeStart {
  std::int16_t month = 0, day = 0, year = 0;
  std::int16_t hour = 0, minute = 0, second = 0;
  std::optional<platform::FileIdentity> identity;
};

class WorkAhead {
 public:
  virtual ~WorkAhead() = default;

  // At the turn of the archive CurrentPath + EntryName: whether its
  // archiver was started ahead on this same file, with the stamp read
  // before that start. Nothing means the conversion runs the archiver
  // itself.
  virtual std::optional<StampBeforeStart> StartedAhead(
      std::string_view CurrentPath, std::string_view EntryName) = 0;

  // Waits for the end of the archiver StartedAhead answered for, shows what
  // it printed and gives how it ended. Nothing when its interpreter could
  // not be started after all: the conversion then runs the line itself.
  virtual std::optional<platform::CommandOutcome> FinishTurn() = 0;

  // The archive StartedAhead answered for is left alone at its turn: its
  // archiver is stopped.
  virtual void GiveUpTurn() = 0;

  // Runs a command line of the archive at its turn (its REN, or its
  // archiver when that was not started ahead) and waits for it, while the
  // archivers ahead go on being started as others end. Nothing when it
  // could not be started so: the conversion then runs it itself, which
  // raises what the failure calls for.
  virtual std::optional<platform::CommandOutcome> RunAtTurn(
      const std::string& command_line) = 0;
};

}  // namespace kelvaro

#endif  // KELVARO_CONVERSION_WORK_AHEAD_H_
