// Exchanges two names in one directory over and over, each exchange one
// atomic step, until it is killed: the race of a directory swapped for a
// symbolic link while a program walks a path through it. Prints "ready"
// once the first exchange is done.
//
//   swap_loop FIRST SECOND
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  bool ready = false;
  while (true) {
    if (::syscall(SYS_renameat2, AT_FDCWD, argv[1], AT_FDCWD, argv[2],
                  RENAME_EXCHANGE) != 0) {
      perror("renameat2");
      return 1;
    }
    if (!ready) {
      ready = true;
      puts("ready");
      fflush(stdout);
    }
  }
}
