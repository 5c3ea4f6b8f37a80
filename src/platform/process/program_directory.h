// Where this program's own file lies, so that a program can find the
// programs installed beside it.
#ifndef KELVARO_PLATFORM_PROCESS_PROGRAM_DIRECTORY_H_
#define KELVARO_PLATFORM_PROCESS_PROGRAM_DIRECTORY_H_

#include <string>

namespace kelvaro::platform {

// The host directory of the running program's file; "." when the host
// cannot tell.
std::string DirectoryOfThisProgram();

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_PROCESS_PROGRAM_DIRECTORY_H_
