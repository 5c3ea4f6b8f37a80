#include "command/dos_programs.h"

#include <optional>
#include <utility>

namespace kelvaro::command {
namespace {

class DosBoxMachine : public DosMachine {
 public:
  DosBoxMachine(std::optional<std::string> dosbox, std::string scratch_parent)
      : dosbox_(std::move(dosbox)) {
    settings_.scratch_parent = std::move(scratch_parent);
    settings_.output_descriptor = 1;
    if (dosbox_) settings_.dosbox_program = *dosbox_;
  }

  bool IsDosProgram(const std::string& host_path) const override {
    return dos_machine::IsDosProgramFile(host_path);
  }

  dos_machine::DosRunOutcome Run(
      const dos_machine::DosCommandLine& line) override {
    if (dosbox_) return dos_machine::RunDosCommandLine(line, settings_);
    dos_machine::DosRunOutcome outcome;
    outcome.ending = dos_machine::DosRunOutcome::Ending::kFailed;
    outcome.message = NeedsDosBoxMessage(line.program);
    return outcome;
  }

 private:
  std::optional<std::string> dosbox_;
  dos_machine::MachineSettings settings_;
};

}  // namespace

std::string NeedsDosBoxMessage(const dos_machine::NamedFile& program) {
  const std::string& name =
      program.dos_path.empty() ? program.host_path : program.dos_path;
  return "The DOS program " + name +
         " needs DOSBox, and no dosbox is on the PATH";
}

std::unique_ptr<DosMachine> CreateDosBoxMachine(std::string_view path_value,
                                                std::string scratch_parent) {
  return std::make_unique<DosBoxMachine>(dos_machine::FindDosBox(path_value),
                                         std::move(scratch_parent));
}

void EndBySignal(int signal_number) { dos_machine::EndBySignal(signal_number); }

}  // namespace kelvaro::command
