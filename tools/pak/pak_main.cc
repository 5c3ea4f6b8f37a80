// pak: repackages an ARC archive into the PAK container form, in place.
//   pak C <file>
#include <cstdio>
#include <cstring>
#include <string>

#include "arc_container.h"
#include "replace_file.h"

namespace {

constexpr char kUsage[] = "usage: pak C <archive>   (pak --help tells more)";

constexpr char kHelp[] =
    "pak - the sample archiver\n"
    "\n"
    "usage: pak C <archive>\n"
    "\n"
    "  C   convert: checks that <archive> is an ARC archive and repackages\n"
    "      it in place into the PAK container form. pak repackages only; it\n"
    "      does not recompress: every member is kept byte for byte. The new\n"
    "      form is written beside the archive and takes its name only when\n"
    "      complete; the archive gets a new modification time.\n"
    "\n"
    "A file that is no ARC archive, is damaged or truncated, or is in PAK\n"
    "form already, is left untouched and pak exits with status 1; a wrong\n"
    "command line gives status 2.\n";

constexpr int kRefused = 1;
constexpr int kBadUsage = 2;

// Returns the status as well as printing, so that a caller can report and leave in one statement.
int Refuse(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "pak: %s: %s\n", path.c_str(), why.c_str());
  return kRefused;
}

bool IsConvertCommand(const char* word) {
  return std::strcmp(word, "C") == 0 || std::strcmp(word, "c") == 0;
}

// Each step runs only if the one before it succeeded, and the archive stays untouched until
// ReplaceFileContents. The result becomes the exit status.
int Convert(const std::string& path) {
  const pak::FileContents contents = pak::ReadRegularFile(path);
  if (!contents.error.empty()) return Refuse(path, contents.error);
  const pak::PakConversion conversion = pak::ConvertArcToPak(contents.bytes);
  // pak_bytes is empty unless the listing is ok, so going on from here would replace the archive
  // by an empty file.
  if (!conversion.listing.ok()) {
    return Refuse(path, pak::DescribeListing(conversion.listing));
  }
  // The status taken at reading time goes along, so that an archive found changed since then is
  // refused.
  const std::string failure =
      pak::ReplaceFileContents(path, contents.status, conversion.pak_bytes);
  if (!failure.empty()) return Refuse(path, failure);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the argument count check: pak --help has an argc of 2, which that check turns
  // away with status 2.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "%s\n", kUsage);
    return kBadUsage;
  }
  if (!IsConvertCommand(argv[1])) {
    std::fprintf(stderr, "pak: unknown command '%s' (only C converts)\n",
                 argv[1]);
    return kBadUsage;
  }
  return Convert(argv[2]);
}
