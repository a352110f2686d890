// The checks that keep the loopback server to its own page.
//
// Only the browser that the program opened may talk to it: a request must
// name the server's own address as its Host (so a web site that rebinds its
// name to 127.0.0.1 is refused), must carry the server's random token as the
// first part of its path, and a POST must come from the server's own origin.
// A file is served only when it lies inside one of the registered folders
// after every link has been resolved.
//
// Every request is judged from its head alone (ScreenRequest) before any of
// its body is read, so that nobody without the token can make the server read
// or keep more than one request head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lantern::web {

// "127.0.0.1:<port>", the only Host a request may name.
bool IsOwnHost(std::string_view host, int port);
// "http://127.0.0.1:<port>", the only Origin a POST may carry; a POST without
// an Origin is refused as well.
bool IsOwnOrigin(std::string_view origin, int port);

// A fresh random token of 128 bits as 32 lower-case hexadecimal digits.
// Empty when the system has no randomness to give.
std::string NewToken();

// Decodes %XX escapes; no value when an escape is broken or decodes to NUL.
std::optional<std::string> PercentDecode(std::string_view text);

// The regular file that relative names inside folder, with every link
// resolved, or no value when there is none or it lies outside the folder.
// relative uses "/" between names; "..", empty names and absolute paths are
// refused before the file system is asked.
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& folder,
                                                   std::string_view relative);

// True when text holds one of the command prefixes that pages navigate to
// ("CommandThinket", "CommandEditTextDlg", "CommandPractice", ...).
bool IsCommandText(std::string_view text);

// ---- Request heads ----------------------------------------------------------

// The longest request head (request line, header lines and the empty line)
// and the most header lines that a request may have. A browser sends a few
// hundred bytes in some twenty lines; cookies that other programs on
// 127.0.0.1 set are sent along, so there is room for them.
inline constexpr std::size_t kMaxHeadLength = 32 * 1024;
inline constexpr std::size_t kMaxHeaderLines = 100;

// The longest page text that the program takes from a page (the program's
// work buffer for page texts).
inline constexpr std::size_t kLongestPageText = 2'200'000;
// The longest body a request may carry. A body holds at most one page text:
// a navigation as Windows-1252 bytes, one byte a character, or an answer as
// JSON, where the text is UTF-8 and a Windows-1252 character takes at most
// three bytes (the euro sign and the typographic quotes); plus room for the
// rest of the message.
inline constexpr std::size_t kMaxBodyLength = 3 * kLongestPageText + 64 * 1024;

// The parts of a request head that decide whether it may go on. The views
// point into the head given to ReadRequestHead.
struct RequestHead {
  int status = 0;  // not 0: the head is malformed (400) or too large (431)
  std::string_view method;
  std::string_view target;  // as sent: "/<token>/<path>?<query>"
  std::string_view host;    // empty when absent
  std::string_view origin;  // empty when absent
  std::optional<std::uint64_t> contentLength;
  bool transferEncoding = false;  // a Transfer-Encoding header is present
};

// Where the head in received ends: the position after its empty line, or
// std::string_view::npos when the empty line has not arrived yet.
std::size_t HeadEnd(std::string_view received);

// Reads a head that ends with its empty line ("\r\n\r\n"). Strict: the
// request line is exactly "METHOD SP /target SP HTTP/1.x", every line ends
// with CR LF, no line holds another control character than a TAB, and Host,
// Origin, Content-Length and Transfer-Encoding appear at most once, so that
// nothing can read the head differently from this check.
RequestHead ReadRequestHead(std::string_view head);

// The server's decision on a request from its head alone.
struct Screening {
  // 0: the request goes on to the server's handlers with path.
  // 200: the answer is the server's icon.
  // Else the status of a refusal: 400 malformed, 403 not the own Host, no
  // token or (POST) not the own Origin, 405 a method other than GET, HEAD or
  // POST, 411 a POST without Content-Length or with Transfer-Encoding, 413 a
  // body longer than kMaxBodyLength, 431 a head too large.
  int status = 0;
  std::string_view path;  // after "/<token>/", undecoded, without the query
};
Screening ScreenRequest(const RequestHead& head, std::string_view token, int port);

// The path after "/<token>/" in target, without the query; no value when
// target does not begin with the token. The token is compared in constant
// time.
std::optional<std::string_view> PathAfterToken(std::string_view target, std::string_view token);

// The whole HTTP answer to a request that ScreenRequest did not let through
// (status 200: the icon), with a small page for a person who typed an address
// without the token, and "Connection: close". No body for a HEAD request.
std::string ScreenedAnswer(int status, bool head);

}  // namespace lantern::web
