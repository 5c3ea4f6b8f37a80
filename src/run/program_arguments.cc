/*
 * Turns the command line into a verdict and a set of options, or a one-line refusal. A reader
 * walks the words with one shared index, which moves past a word before that word is examined, so
 * an option that needs a value finds it at the index and moves on once more. The first refusal
 * stops the walk, and options read before it stay in the result, so the verdict has to be looked
 * at first. The usage and version texts are fixed and printed by the caller.
 */
#include "run/program_arguments.h"

#include <cctype>
#include <charconv>
#include <string>

#include "dos/terminal_text.h"

namespace kelvaro {
namespace {

constexpr std::string_view kSeeHelp = " (see kelvaro --help)\n";

std::string Refusal(std::string text) {
  std::string line = "kelvaro: ";
  line += text;
  line += kSeeHelp;
  return line;
}

// A word of the command line may hold any byte: its control bytes are
// escaped, so that none reaches the terminal as a command.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += platform::EscapedForTerminal(text);
  quoted += "'";
  return quoted;
}

// Reads the command line word by word; the first word it cannot take ends
// the reading with a refusal.
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& arguments)
      : arguments_(arguments) {}

  ParsedArguments Read() {
    // Both words are accepted only as the whole command line; beside others they reach TakeWord,
    // which refuses them.
    if (arguments_.size() == 1 && arguments_[0] == "--help") {
      result_.verdict = ArgumentsVerdict::kHelp;
      return result_;
    }
    if (arguments_.size() == 1 && arguments_[0] == "--version") {
      result_.verdict = ArgumentsVerdict::kVersion;
      return result_;
    }
    while (next_ < arguments_.size() &&
           result_.verdict != ArgumentsVerdict::kRefused) {
      TakeWord(arguments_[next_++]);
    }
    return result_;
  }

 private:
  void TakeWord(const std::string& word) {
    std::string_view name = word;
    std::optional<std::string> attached;
    // "--archiver=PATH" is "--archiver PATH".
    if (name.starts_with("--")) {
      // The first "=" splits the word, so "--drive=C=/srv/bbs" gives the name "--drive" and the
      // value "C=/srv/bbs". A word with a single dash is not split.
      if (const std::size_t equals = name.find('=');
          equals != std::string_view::npos) {
        attached = std::string(name.substr(equals + 1));
        name = name.substr(0, equals);
      }
    }
    ProgramOptions& options = result_.options;
    // A flag takes no value: "--dry-run=yes" fails this test and the ones below and ends as an
    // unexpected argument, quoted whole.
    if (name == "--dry-run" && !attached) {
      TakeFlag(name, options.dry_run);
    } else if ((name == "--keep-going" && !attached) || name == "-k") {
      // Both spellings set one flag under one name, so "-k --keep-going" is refused as given
      // twice.
      TakeFlag("--keep-going", options.keep_going);
    } else if (name == "--archiver") {
      TakeValueOnce(name, attached, options.archiver);
    } else if (name == "--log") {
      TakeValueOnce(name, attached, options.log_file);
    } else if (name == "--drive") {
      // A fresh value for each --drive lets the option be repeated; TakeDrive refuses a repeated
      // letter instead.
      std::optional<std::string> value;
      if (TakeValue(name, attached, value)) TakeDrive(*value);
    } else if (name == "--jobs" || name == "-j" ||
               (name.starts_with("-j") && !name.starts_with("--"))) {
      // "--jobs" is longer than two characters as well, but its second one is a dash, so its
      // attached value is kept.
      if (name.size() > 2 && name[1] == 'j') {
        attached = std::string(name.substr(2));  // -j8
      }
      TakeJobs(attached);
    } else if (name == "--help" || name == "--version") {
      Refuse(std::string(name) + " is given alone");
    } else {
      Refuse("unexpected argument " + Quoted(word));
    }
  }

  void TakeFlag(std::string_view name, bool& flag) {
    if (flag) {
      Refuse("option " + std::string(name) + " is given twice");
      return;
    }
    flag = true;
  }

  // The value attached with "=" or else the next word; never empty.
  bool TakeValue(std::string_view name,
                 const std::optional<std::string>& attached,
                 std::optional<std::string>& value) {
    // An attached value wins even when it is empty: "--log=" is refused and the next word is not
    // tried. Without one, the next word is taken whatever it looks like, a leading dash included.
    if (attached) {
      value = *attached;
    } else if (next_ < arguments_.size()) {
      value = arguments_[next_++];
    }
    if (!value || value->empty()) {
      Refuse("option " + std::string(name) + " needs a value");
      return false;
    }
    return true;
  }

  void TakeValueOnce(std::string_view name,
                     const std::optional<std::string>& attached,
                     std::optional<std::string>& value) {
    if (value) {
      Refuse("option " + std::string(name) + " is given twice");
      return;
    }
    TakeValue(name, attached, value);
  }

  // A count of 1 to kMostJobs, attached or as the next word when that is
  // a number; without one, a job per core.
  void TakeJobs(const std::optional<std::string>& attached) {
    if (jobs_given_) {
      Refuse("option --jobs is given twice");
      return;
    }
    jobs_given_ = true;
    std::optional<std::string> count = attached;
    // The first character decides: in "-j --dry-run" the next word is left for the loop in Read,
    // while in "-j 8x" it is taken and then refused. An empty next word is left too, as its [0] is
    // the terminating null, no digit.
    if (!count && next_ < arguments_.size() &&
        std::isdigit(static_cast<unsigned char>(arguments_[next_][0]))) {
      count = arguments_[next_++];
    }
    if (!count) {
      result_.options.jobs = 0;
      return;
    }
    std::size_t jobs = 0;
    const char* const end = count->data() + count->size();
    const auto [stop, error] = std::from_chars(count->data(), end, jobs);
    // from_chars stops at the first character it cannot use, so "8x" parses as 8 with stop short
    // of end and is refused. A number too large for size_t sets error, and 0 and 257 fail the
    // range.
    if (count->empty() || error != std::errc{} || stop != end || jobs < 1 ||
        jobs > kMostJobs) {
      Refuse("--jobs takes a number from 1 to " + std::to_string(kMostJobs) +
             ", not " + Quoted(*count));
      return;
    }
    result_.options.jobs = jobs;
  }

  // "C=/srv/bbs": a drive letter, "=" and a host directory.
  void TakeDrive(const std::string& value) {
    // The length is tested first, so that the two index reads stay inside the word. More than two
    // characters also means that the directory is not empty: "C=" is refused.
    const bool well_formed = value.size() > 2 && value[1] == '=' &&
                             std::isalpha(static_cast<unsigned char>(value[0]));
    if (!well_formed) {
      Refuse("--drive takes LETTER=DIRECTORY, such as C=/srv/bbs, not " +
             Quoted(value));
      return;
    }
    // Upper case before the comparison makes "c=/a" and "C=/b" the same drive, so the second is
    // refused.
    const char letter =
        static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    for (const auto& [given, directory] : result_.options.drives) {
      if (given == letter) {
        Refuse(std::string("drive ") + letter + ": is given twice");
        return;
      }
    }
    result_.options.drives.emplace_back(letter, value.substr(2));
  }

  // Setting the verdict does not unwind: the methods return by themselves after it, and the loop
  // in Read then sees it and stops.
  void Refuse(std::string text) {
    result_.verdict = ArgumentsVerdict::kRefused;
    result_.refusal = Refusal(std::move(text));
  }

  // Holds the caller's list by reference, so the list has to outlive the reader.
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  // The count cannot show that the option was given, since "--jobs 1" leaves the default of 1;
  // hence a flag of its own.
  bool jobs_given_ = false;
  ParsedArguments result_;
};

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  return ArgumentReader(arguments).Read();
}

std::string_view UsageText() {
  // Adjacent literals form one constant, so the view stays valid after the return.
  return "Usage: kelvaro [OPTION]...\n"
         "       kelvaro --help | --version\n"
         "\n"
         "Finds every archive in the ARC format on drives C:, D: and E:, in\n"
         "every directory, level by level; has the archiver convert each one\n"
         "to the PAK format, renames it to .PAK and puts its old date and\n"
         "time stamp back. Started without arguments, it runs at once, as\n"
         "its DOS design does. Archives are converted in place: make a\n"
         "backup first.\n"
         "\n"
         "Options:\n"
         "  --dry-run         make the same run, screens and report included,\n"
         "                    but run no command line and change nothing on\n"
         "                    the drives; the report names what a real run\n"
         "                    would leave undone, and the exit code is the\n"
         "                    one it would end with\n"
         "  -k, --keep-going  go past the design's limits: any number of\n"
         "                    directories on one level (not 100 at most), a\n"
         "                    directory below a drive's root that cannot be\n"
         "                    entered or read is reported and passed over,\n"
         "                    and a command line over 124 characters runs\n"
         "                    when it names a host program (a DOS program's\n"
         "                    is reported and left undone)\n"
         "  --archiver PATH   the archiver, as PAK gives it (DOS or host "
         "path)\n"
         "  --drive L=DIR     the host directory DIR is drive L:, as\n"
         "                    KELVARO_DRIVE_L gives it; may be repeated\n"
         "  --log FILE        write the run's plain text log to FILE as well,\n"
         "                    the log a redirected run writes\n"
         "  -j, --jobs [N]    up to N archivers at once (without N, one per\n"
         "                    core) on the archives ahead of the one shown;\n"
         "                    the screens, the log and the report stay those\n"
         "                    of one at a time. Safe with pak and with DOS\n"
         "                    programs; not with an archiver that writes work\n"
         "                    files of fixed names in its current directory\n"
         "\n"
         "Environment:\n"
         "  KELVARO_DRIVE_A .. KELVARO_DRIVE_Z\n"
         "            the host directory that is the root of that drive;\n"
         "            a drive without one does not exist\n"
         "  PAK       the archiver's full path; when unset or empty the\n"
         "            program asks for it (Enter alone: found through PATH)\n"
         "  COMSPEC   the command interpreter; when unset or empty,\n"
         "            kelvaro-command beside this program\n"
         "\n"
         "After the last screen a report names every archive left undone and\n"
         "every directory passed over, by DOS and host path and with the\n"
         "reason, and a summary counts what was found and done. On a\n"
         "terminal the window title shows the drive, the level and the\n"
         "counts while the run goes on.\n"
         "\n"
         "Exit codes:\n"
         "  0    the run reached its end with nothing left undone\n"
         "  1    the run ended on an error\n"
         "  2    something was left undone (the report after the run says\n"
         "       what), or bad arguments\n"
         "  129  ended by SIGHUP, as by Ctrl+C\n"
         "  130  broken off with Ctrl+C\n"
         "  143  ended by SIGTERM, as by Ctrl+C\n";
}

// KELVARO_VERSION has to be a string literal, as it is joined to its neighbours when compiled.
std::string VersionText() { return "kelvaro " KELVARO_VERSION "\n"; }

}  // namespace kelvaro
