// pak: converts ARC archives to PAK in place; makes, changes, tests,
// lists, extracts and prints them.
#include <iostream>
#include <string>
#include <vector>

#include "pak/archiver/pak_program.h"
#include "platform/archive_files/archive_files.h"
#include "platform/archive_files/process_memory.h"
#include "platform/archive_files/standard_streams-posix.h"

int main(int argc, char** argv) {
  kelvaro::platform::PrepareStandardStreams();
  kelvaro::platform::ReturnLargeFreedBlocks();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto host = kelvaro::platform::MakeHostArchiveFiles(
      kelvaro::platform::DriveRootsFromEnvironment());
  return kelvaro::archiver::RunPak(arguments, *host, std::cout, std::cerr);
}
