/*
 * Connects the interpreter's DosMachine interface to the DOSBox runner. The machine is made with a
 * PATH value and a scratch directory, and each Run searches that PATH again before it hands the
 * line over, so a missing dosbox shows up as a failed outcome of that run and not when the machine
 * is made.
 */
#include "command/dos_programs.h"

#include <optional>
#include <utility>

namespace kelvaro::command {
namespace {

class DosBoxMachine : public DosMachine {
 public:
  DosBoxMachine(std::string_view path_value, std::string scratch_parent)
      : path_value_(path_value) {
    settings_.scratch_parent = std::move(scratch_parent);
    settings_.output_descriptor = 1;
  }

  dos_machine::HostFileKind Classify(
      const std::string& host_path) const override {
    return dos_machine::ClassifyHostFile(host_path);
  }

  dos_machine::DosRunOutcome Run(
      const dos_machine::DosCommandLine& line) override {
    const std::optional<std::string> dosbox =
        dos_machine::FindDosBox(path_value_);
    if (dosbox) {
      settings_.dosbox_program = *dosbox;
      return dos_machine::RunDosCommandLine(line, settings_);
    }
    dos_machine::DosRunOutcome outcome;
    // The failure takes the same road as any other outcome: RunDosProgram copies its message and
    // exit status into the line's result.
    outcome.ending = dos_machine::DosRunOutcome::Ending::kFailed;
    outcome.message = NeedsDosBoxMessage(line.program);
    return outcome;
  }

 private:
  std::string path_value_;
  dos_machine::MachineSettings settings_;
};

}  // namespace

std::string NeedsDosBoxMessage(const dos_machine::NamedFile& program) {
  // A program without a DOS path is named by its host path, so that the message still names
  // something.
  const std::string& name =
      program.dos_path.empty() ? program.host_path : program.dos_path;
  return "The DOS program " + name +
         " needs DOSBox, and no dosbox is on the PATH";
}

std::unique_ptr<DosMachine> CreateDosBoxMachine(std::string_view path_value,
                                                std::string scratch_parent) {
  return std::make_unique<DosBoxMachine>(path_value, std::move(scratch_parent));
}

// The qualifier matters: without it the function would call itself.
void EndBySignal(int signal_number) { dos_machine::EndBySignal(signal_number); }

}  // namespace kelvaro::command
