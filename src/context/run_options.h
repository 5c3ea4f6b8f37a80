// What the command line asks of the run beyond its DOS design. Everything
// off is the design's own run.
#ifndef KELVARO_CONTEXT_RUN_OPTIONS_H_
#define KELVARO_CONTEXT_RUN_OPTIONS_H_

namespace kelvaro {

struct RunOptions {
  // Past the design's limits (--keep-going): a level of any number of
  // directories, a directory below a drive's root that cannot be entered
  // or read passed over, a long command line of a host program run.
  bool keep_going = false;
  // The archiver was named on the command line (--archiver), so that a
  // report can tell how it was given.
  bool archiver_given = false;
  // A dry run (--dry-run): nothing is converted, so nothing has a size
  // after.
  bool dry_run = false;
};

}  // namespace kelvaro

#endif  // KELVARO_CONTEXT_RUN_OPTIONS_H_
