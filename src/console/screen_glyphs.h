// How a byte of a text is shown on the screen. Every byte takes exactly one
// column, as on the PC console: printable ASCII stands for itself, and the
// other codes, control codes included, show as the glyphs of the PC
// character set written in UTF-8. So a name that holds control bytes can
// neither move the cursor nor send the terminal a command.
#ifndef KELVARO_CONSOLE_SCREEN_GLYPHS_H_
#define KELVARO_CONSOLE_SCREEN_GLYPHS_H_

#include <string_view>

namespace kelvaro {

bool IsShownAsItself(unsigned char byte);
// The UTF-8 bytes that show a byte: a printable byte itself, any other the
// glyph of the PC character set.
std::string_view GlyphOf(unsigned char byte);

}  // namespace kelvaro

#endif  // KELVARO_CONSOLE_SCREEN_GLYPHS_H_
