// AskText: the study window's one-line input dialog. The prompt stands above
// an edit field with "OK" and "CANCEL"; a prompt that speaks of a password
// within its first 50 characters masks the typing. On OK the answer is
// trimmed of blanks at both ends and escaped for storage in tagged text; when
// that changed it, "Trimmed Data" is shown. Cancel leaves the answer escaped.
#pragma once

#include <string>
#include <string_view>

namespace lantern {

// True on OK; `answer` holds the initial text going in and the result coming out.
bool AskText(std::string_view prompt, std::string& answer);

}  // namespace lantern
