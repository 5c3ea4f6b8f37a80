// Every text of the title screen, the archiver prompt, the drive passes and
// the completion screen.
#ifndef KELVARO_RUN_SCREEN_TEXTS_H_
#define KELVARO_RUN_SCREEN_TEXTS_H_

#include <array>
#include <string_view>

namespace kelvaro {

// The notice line: the third line of the title screen and the second of the
// completion screen.
inline constexpr std::string_view kNoticeLine =
    "Version 1.0 - free to copy and to pass on";

// The banner table; its last entry is the sentinel that ends the title
// screen and is never printed.
inline constexpr std::string_view kBannerSentinel = "Done";
inline constexpr std::array<std::string_view, 4> kBannerTable = {
    "KELVARO - Multiple File/Directory/Disk Conversion Program",
    "(converts .ARC format files to .PAK file format)",
    kNoticeLine,
    kBannerSentinel,
};

inline constexpr std::string_view kPromptInstruction =
    "Please enter the complete path to PAK.EXE, like d:\\path\\PAK.EXE, or "
    "press";
inline constexpr std::string_view kPrompt =
    "<ENTER> if it is in a PATHed directory =>";
// The typed line holds at most this many characters.
inline constexpr std::size_t kMaxTypedLine = 255;

struct DrivePass {
  std::string_view announcement;
  std::string_view root;
};

// The drive table, taken in this order.
inline constexpr std::array<DrivePass, 3> kDriveTable = {{
    {"Starting search, Drive C:\\", "C:\\"},
    {"Starting search, Drive D:\\", "D:\\"},
    {"Starting search, Drive E:\\", "E:\\"},
}};

inline constexpr std::string_view kCompletionTitle =
    "KELVARO - Multiple File/Directory/Disk Conversion";
inline constexpr std::string_view kCompletedLine1 =
    "File conversion process completed!  All .ARC files have now been "
    "converted";
inline constexpr std::string_view kCompletedLine2 =
    "to .PAK archive files, date and time stamps reset to original values.";
inline constexpr std::string_view kRecommendLine1 =
    "It is now recommended that you back up your hard drive(s) AND optomize";
inline constexpr std::string_view kRecommendLine2 =
    "them for maximum efficiency.";
inline constexpr std::string_view kClosingLine =
    "If you liked KELVARO, please pass it on to others!";

inline constexpr std::string_view kRequiresDosMessage =
    "Requires DOS 2.10 or later";
inline constexpr std::string_view kBreakMessage = "*Break*";
// After "Input past end of file" at the prompt, when the input is no
// terminal.
inline constexpr std::string_view kNoArchiverGivenHint =
    "No archiver was given, and the input is no terminal to type it at: "
    "name it with PAK=PATH in the environment or with --archiver PATH.";
inline constexpr std::string_view kHitAnyKey =
    "Hit any key to return to system";

}  // namespace kelvaro

#endif  // KELVARO_RUN_SCREEN_TEXTS_H_
