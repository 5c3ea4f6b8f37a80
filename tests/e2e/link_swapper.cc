// Swaps two names of one directory back and forth, as fast as it can, until
// it is told to stop (SIGTERM or SIGINT): for the tests of a directory of a
// drive swapped for a symbolic link to a copy elsewhere while a run works
// on it. It prints "ready" once the first swap is done and, when stopped,
// leaves the names as it found them.
//
//   link_swapper DIRECTORY NAME OTHER_NAME
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

volatile sig_atomic_t stop = 0;

extern "C" void Stop(int) { stop = 1; }

bool Swap(int directory, const char* one, const char* other) {
  return renameat2(directory, one, directory, other, RENAME_EXCHANGE) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: link_swapper DIRECTORY NAME OTHER_NAME\n");
    return 2;
  }
  const int directory = open(argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    fprintf(stderr, "link_swapper: %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  struct sigaction action = {};
  action.sa_handler = Stop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  long swaps = 0;
  while (!stop) {
    if (!Swap(directory, argv[2], argv[3])) {
      fprintf(stderr, "link_swapper: %s\n", strerror(errno));
      return 1;
    }
    if (++swaps == 1) {
      printf("ready\n");
      fflush(stdout);
    }
  }
  if (swaps % 2 == 1) Swap(directory, argv[2], argv[3]);
  printf("%ld swaps\n", swaps);
  return 0;
}
