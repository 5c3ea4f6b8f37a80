// A small program over the DOS file services, for the end-to-end tests and
// the listing benchmark: each command line runs one or more operations on
// the drives of KELVARO_DRIVE_A..Z and prints what they gave.
//
//   list PATTERN [MASK]        every name found, with its attribute, then
//                              the names left out and their errnos
//   attr NAME                  GetFileAttribute
//   date NAME | time NAME      GetFileDate / GetFileTime
//   stamp NAME M D Y H MI S    SetFileDateTime
//   ren PATH NEWNAME           RenameWithinDirectory (the errno)
//   cd PATH                    ChangeDirectory (the errno)
//   bench PATTERN ROUNDS       list with GetFileAttribute of every entry
//
// A raised run-time error prints "raised N". Every command ends with the
// line "fds B A": the descriptors open before and after it.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dosfs/dos_file_services.h"
#include "errors/error_number.h"
#include "platform/environment/environment.h"
#include "platform/files/file_system.h"
#include "platform/host_cache/host_file_system.h"

namespace {

using kelvaro::dosfs::DosFileServices;

int OpenDescriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (readdir(fds) != nullptr) ++count;
  closedir(fds);
  return count;
}

std::string Z(const std::string& text) { return text + '\0'; }

std::string FoundName(DosFileServices& dos) {
  std::string name(12, ' ');
  std::int16_t length = 0;
  dos.GetFoundName(name, length);
  return name.substr(0, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::int16_t Number(const char* text) {
  return static_cast<std::int16_t>(std::atoi(text));
}

int Run(kelvaro::platform::FileSystem& files, DosFileServices& dos,
        const std::vector<std::string>& args) {
  const std::string& command = args[0];
  if (command == "list" && args.size() >= 2) {
    std::int16_t result = 0;
    const std::int16_t mask = args.size() > 2 ? Number(args[2].c_str()) : 16;
    dos.FindFirstEntry(Z(args[1]), mask, result);
    while (result == 0) {
      std::int16_t attribute = 0;
      dos.GetFoundAttribute(attribute);
      std::printf("%s %d\n", FoundName(dos).c_str(), attribute);
      dos.FindNextEntry(result);
    }
    for (const kelvaro::platform::EntryLeftOut& left_out :
         files.TakeEntriesLeftOut()) {
      const std::string& path = left_out.host_path;
      std::printf("left out %s errno %d\n",
                  path.substr(path.rfind('/') + 1).c_str(), left_out.error);
    }
    std::printf("result %d\n", result);
  } else if (command == "attr" && args.size() == 2) {
    std::int16_t attribute = 0;
    dos.GetFileAttribute(Z(args[1]), attribute);
    std::printf("attribute %d\n", attribute);
  } else if ((command == "date" || command == "time") && args.size() == 2) {
    std::int16_t a = 0, b = 0, c = 0;
    if (command == "date") {
      dos.GetFileDate(Z(args[1]), a, b, c);
    } else {
      dos.GetFileTime(Z(args[1]), a, b, c);
    }
    std::printf("%s %d %d %d\n", command.c_str(), a, b, c);
  } else if (command == "stamp" && args.size() == 8) {
    std::int16_t month = Number(args[2].c_str());
    dos.SetFileDateTime(Z(args[1]), month, Number(args[3].c_str()),
                        Number(args[4].c_str()), Number(args[5].c_str()),
                        Number(args[6].c_str()), Number(args[7].c_str()));
    std::printf("month %d\n", month);
  } else if (command == "ren" && args.size() == 3) {
    std::printf("errno %d\n", files.RenameWithinDirectory(args[1], args[2]));
  } else if (command == "cd" && args.size() == 2) {
    std::printf("errno %d\n", files.ChangeDirectory(args[1]));
  } else if (command == "bench" && args.size() == 3) {
    const std::string pattern = Z(args[1]);
    const std::string directory = args[1].substr(0, args[1].rfind('\\') + 1);
    long entries = 0;
    long directories = 0;
    for (int round = 0; round < std::atoi(args[2].c_str()); ++round) {
      std::int16_t result = 0;
      dos.FindFirstEntry(pattern, 16, result);
      while (result == 0) {
        const std::string name = FoundName(dos);
        std::int16_t attribute = 0;
        dos.GetFileAttribute(Z(directory + name), attribute);
        ++entries;
        if (attribute == 16) ++directories;
        dos.FindNextEntry(result);
      }
    }
    std::printf("entries %ld directories %ld\n", entries, directories);
  } else {
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  kelvaro::platform::ProcessEnvironment environment;
  std::unique_ptr<kelvaro::platform::FileSystem> files =
      kelvaro::platform::CreateHostFileSystem(
          kelvaro::platform::DriveMap::FromEnvironment(environment.Entries()));
  DosFileServices dos(*files);
  // Several commands may follow one another, separated by ";".
  std::vector<std::string> args;
  int status = 0;
  for (int i = 1; i <= argc; ++i) {
    if (i < argc && std::string(argv[i]) != ";") {
      args.emplace_back(argv[i]);
      continue;
    }
    if (args.empty()) continue;
    const int before = OpenDescriptors();
    try {
      status = Run(*files, dos, args);
    } catch (const kelvaro::RunTimeError& error) {
      std::printf("raised %d\n", error.number());
    }
    // The directories the file system keeps open go when an outside
    // program has run; whatever stays then is a leak.
    files->OutsideProgramRan();
    std::printf("fds %d %d\n", before, OpenDescriptors());
    std::fflush(stdout);
    args.clear();
  }
  return status;
}
