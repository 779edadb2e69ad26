// Text that comes from outside the program (the model's answer, the service's error body,
// names other programs chose) made fit to stand inside one line of ours: the run log is read
// back line by line, and a line break or a bidi control in such text could pass for a line
// of our own or reorder what the owner sees.
#pragma once

#include <string>
#include <string_view>

namespace quelora {

// Control characters (C0, DEL, C1) and bidi controls removed; a line break (LF, CR, VT, FF,
// NEL, U+2028, U+2029) or a run of them, with the white space around it, and a tab become
// one space, so the words on either side stay apart (at either end of the text there is
// nothing to keep apart, and the break goes). Everything else is left as it is.
std::u32string one_line_text(std::u32string_view text);
// The same over UTF-8; a byte that starts no valid sequence becomes U+FFFD.
std::string one_line_text(std::string_view text);

}  // namespace quelora
