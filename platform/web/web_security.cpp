/*
 * Judges an HTTP request from its head text and builds the answer for one that goes no further.
 * ReadRequestHead cuts the head into views, or leaves only an error status; ScreenRequest tests
 * those parts in a fixed order, ending in a status or in the path that PathAfterToken finds behind
 * the token; ScreenedAnswer turns the status into a whole response. The other functions work on
 * single texts, such as an escaped name or a file path. Nothing is kept between calls, and the
 * views are valid only as long as the caller's head.
 */
#include "platform/web/web_security.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace lantern::web {
namespace {

constexpr std::string_view kOwnAddress = "127.0.0.1";

// The prefixes that a page's navigation uses to reach the program.
constexpr std::array<std::string_view, 10> kCommandPrefixes = {
    "CommandThinket",  "CommandEditTextDlg", "CommandColorWidthDlg", "CommandMultiEditDlg",
    "CommandImageEditDlg", "CommandPractice", "CommandPatient",      "CommandOneDisk",
    "CommandTriageBox", "CommandTriageAssist"};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A head line may hold no control character other than a TAB.
bool IsCleanLine(std::string_view line) {
  // Read as unsigned, bytes from 0x80 up pass; as signed char they would be negative and fall
  // below 0x20.
  for (unsigned char c : line) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

bool IsTokenCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> DecimalNumber(std::string_view text) {
  // Eighteen digits reach at most 999,999,999,999,999,999, which fits in 64 bits, so the sum below
  // cannot overflow. Signs and spaces are refused, leading zeros are not.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

}  // namespace

bool IsOwnHost(std::string_view host, int port) {
  return host == std::string(kOwnAddress) + ":" + std::to_string(port);
}

bool IsOwnOrigin(std::string_view origin, int port) {
  return origin == "http://" + std::string(kOwnAddress) + ":" + std::to_string(port);
}

std::string NewToken() {
  std::array<unsigned char, 16> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // PathAfterToken finds no path when the token is empty, so after a failure here no request
      // reaches the handlers.
      return {};
    }
    filled += static_cast<size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    // High half first: 0xA7 becomes "a7".
    token += kDigits[byte >> 4];
    token += kDigits[byte & 0xF];
  }
  return token;
}

// Decodes once only: "%2541" gives "%41", not "A". A decoded "%2F" is an ordinary slash, so a name
// must be decoded before ResolveInside splits it.
std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: in "%4" the index i + 2 equals the size, 2, and the text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexValue(text[i + 1]);
    int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0') return std::nullopt;
    out += decoded;
    i += 2;
  }
  return out;
}

std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& folder,
                                                   std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  size_t start = 0;
  // The "<=" makes a trailing slash count: for "a/" the second round starts at 2, the size, finds
  // an empty name and refuses it.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view name = relative.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    start = end + 1;
  }
  auto root = RealPath(folder);
  // Both sides are resolved, so a link within the folder that leads elsewhere shows its true
  // place.
  auto file = RealPath(folder / std::string(relative));
  if (!root || !file) return std::nullopt;
  const std::string& rootText = root->native();
  const std::string& fileText = file->native();
  // The closing slash keeps "/srv/pages-old/x" from passing as inside "/srv/pages".
  std::string rootPrefix = rootText.ends_with('/') ? rootText : rootText + "/";
  if (!fileText.starts_with(rootPrefix)) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*file, error)) return std::nullopt;
  return file;
}

bool IsCommandText(std::string_view text) {
  for (std::string_view prefix : kCommandPrefixes) {
    // Matches anywhere in text, not only at its start, and case matters.
    if (text.find(prefix) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace lantern::web

namespace lantern::web {

std::size_t HeadEnd(std::string_view received) {
  size_t end = received.find("\r\n\r\n");
  // For "GET / HTTP/1.1" followed by its empty line, find gives 14 and the head ends at 18.
  return end == std::string_view::npos ? end : end + 4;
}

RequestHead ReadRequestHead(std::string_view head) {
  RequestHead result;
  auto malformed = [&result](int status = 400) {
    // Drops whatever was already filled in, so a malformed head has no method, and Serve sends its
    // refusal with a body.
    result = RequestHead{};
    result.status = status;
    return result;
  };
  if (head.size() > kMaxHeadLength) return malformed(431);
  if (!head.ends_with("\r\n\r\n")) return malformed();
  head.remove_suffix(2);  // the empty line; every line below ends with CR LF

  size_t lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  if (!IsCleanLine(requestLine)) return malformed();
  size_t firstSpace = requestLine.find(' ');
  // Without a first space the search starts at npos and finds nothing, so the test below covers
  // both cases.
  size_t secondSpace = requestLine.find(' ', firstSpace == std::string_view::npos ? firstSpace : firstSpace + 1);
  if (secondSpace == std::string_view::npos || requestLine.find(' ', secondSpace + 1) != std::string_view::npos) {
    return malformed();
  }
  result.method = requestLine.substr(0, firstSpace);
  result.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  std::string_view version = requestLine.substr(secondSpace + 1);
  if (result.method.empty() || !std::all_of(result.method.begin(), result.method.end(), [](char c) {
        return c >= 'A' && c <= 'Z';
      })) {
    return malformed();
  }
  if (!result.target.starts_with('/') || result.target.find('\t') != std::string_view::npos) return malformed();
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return malformed();

  bool hostSeen = false;
  bool originSeen = false;
  size_t lines = 0;
  // Each line still ends with CR LF, so find succeeds in every round; a head without header lines
  // skips the loop.
  for (size_t start = lineEnd + 2; start < head.size();) {
    size_t end = head.find("\r\n", start);
    std::string_view line = head.substr(start, end - start);
    start = end + 2;
    if (++lines > kMaxHeaderLines) return malformed(431);
    if (!IsCleanLine(line)) return malformed();
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return malformed();
    std::string_view name = line.substr(0, colon);
    // Also refuses a space before the colon ("Host :") and a folded line, whose name would begin
    // with a space.
    if (!std::all_of(name.begin(), name.end(), [](char c) { return IsTokenCharacter(static_cast<unsigned char>(c)); })) {
      return malformed();
    }
    std::string_view value = TrimSpaces(line.substr(colon + 1));
    if (EqualsNoCase(name, "Host")) {
      // exchange returns the earlier value, so a second Host is refused even when the first was
      // empty.
      if (std::exchange(hostSeen, true)) return malformed();
      result.host = value;
    } else if (EqualsNoCase(name, "Origin")) {
      if (std::exchange(originSeen, true)) return malformed();
      result.origin = value;
    } else if (EqualsNoCase(name, "Content-Length")) {
      if (result.contentLength) return malformed();
      result.contentLength = DecimalNumber(value);
      if (!result.contentLength) return malformed();
    } else if (EqualsNoCase(name, "Transfer-Encoding")) {
      if (std::exchange(result.transferEncoding, true)) return malformed();
    }
  }
  return result;
}

std::optional<std::string_view> PathAfterToken(std::string_view target, std::string_view token) {
  // A token of 32 digits needs a target of at least 34 characters, with slashes at positions 0 and
  // 33.
  if (token.empty() || target.size() < token.size() + 2 || target[0] != '/' || target[token.size() + 1] != '/') {
    return std::nullopt;
  }
  unsigned char difference = 0;
  for (size_t i = 0; i < token.size(); ++i) {
    // Differences are gathered rather than returned at the first one, so the time taken does not
    // show how many characters were right.
    difference |= static_cast<unsigned char>(target[i + 1] ^ token[i]);
  }
  if (difference != 0) return std::nullopt;
  std::string_view path = target.substr(token.size() + 2);
  // "a/b?x=1" gives "a/b"; without a "?" find returns npos and substr keeps the whole path, which
  // may be empty.
  return path.substr(0, path.find('?'));
}

Screening ScreenRequest(const RequestHead& head, std::string_view token, int port) {
  if (head.status != 0) return {head.status, {}};
  bool post = head.method == "POST";
  if (head.method != "GET" && head.method != "HEAD" && !post) return {405, {}};
  if (!IsOwnHost(head.host, port)) return {403, {}};
  // Browsers ask for this path by themselves, without the token, so it is answered before the
  // token is looked for, though after the Host test.
  if (!post && head.target == "/favicon.ico") return {200, {}};
  auto path = PathAfterToken(head.target, token);
  if (!path) return {403, {}};
  if (post && !IsOwnOrigin(head.origin, port)) return {403, {}};
  // Applies to GET and HEAD too: Serve works out where a request ends from Content-Length alone.
  if (head.transferEncoding) return {411, {}};
  if (post) {
    if (!head.contentLength) return {411, {}};
    // The largest length that passes is 3 * 2,200,000 + 65,536 = 6,665,536 bytes.
    if (*head.contentLength > kMaxBodyLength) return {413, {}};
  } else if (head.contentLength.value_or(0) != 0) {
    return {400, {}};  // a body where none belongs
  }
  return {0, *path};
}

namespace {

// The icon the browser shows for the server's pages: a small lantern, 16 by
// 16 pixels, drawn for Lantern.
constexpr std::string_view kIcon(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x10"
    "\x08\x06\x00\x00\x00\x1f\xf3\xff\x61\x00\x00\x00\x4b\x49\x44\x41\x54\x78\xda\x63\x60\xc0\x01\xac"
    "\xb4\xa4\xfe\x23\x63\x06\x52\x00\x36\x0d\x24\x19\x42\x91\x01\xe8\x4e\x27\xc9\x2b\x84\x34\x13\x34"
    "\x04\x24\xf9\xff\x84\x0d\x5e\x4c\x9a\x01\x6f\x66\x41\x30\x59\x06\xc0\x34\xa3\x19\x42\x47\x03\x28"
    "\xf6\x02\x55\x02\x91\x1c\x03\x28\x4a\x07\x14\xa7\xc4\x01\x01\x00\x5d\x4b\x04\xea\x26\x0b\x9b\x1a"
    "\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    132);

// What a person sees who opens the server's address without the token.
constexpr std::string_view kUseThePrintedAddress =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Lantern</title></head><body>"
    "<h1>Lantern</h1>"
    "<p>This address does not open a Lantern page. Open the address that <code>lantern</code> "
    "printed when it started: it begins with <code>http://127.0.0.1:</code> and the port, and goes on "
    "with a long key of letters and digits that only the program and you know.</p>"
    "</body></html>";

}  // namespace

std::string ScreenedAnswer(int status, bool head) {
  std::string_view reason;
  std::string_view type = "text/plain; charset=utf-8";
  std::string_view body;
  switch (status) {
    case 200:
      reason = "OK";
      type = "image/png";
      body = kIcon;
      break;
    case 403:
      reason = "Forbidden";
      type = "text/html; charset=utf-8";
      body = kUseThePrintedAddress;
      break;
    case 405:
      reason = "Method Not Allowed";
      body = "Only GET, HEAD and POST are answered.\n";
      break;
    case 411:
      reason = "Length Required";
      body = "A request with a body must give its Content-Length.\n";
      break;
    case 413:
      reason = "Payload Too Large";
      body = "The request's body is longer than any the program takes.\n";
      break;
    case 431:
      reason = "Request Header Fields Too Large";
      body = "The request's head is too large.\n";
      break;
    default:
      // A status without a case of its own is sent as 400, so that the number and the text agree.
      status = 400;
      reason = "Bad Request";
      body = "The request is not well formed.\n";
      break;
  }
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  answer += "Content-Type: " + std::string(type) + "\r\n";
  // Gives the body's size even for HEAD, where the body itself is left out at the end.
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  answer += status == 200 ? "Cache-Control: max-age=86400\r\n" : "Cache-Control: no-store\r\n";
  answer +=
      "X-Content-Type-Options: nosniff\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n";
  if (status == 405) answer += "Allow: GET, HEAD, POST\r\n";
  // Matches what Serve does after sending: it half closes the connection and takes no further
  // request from it.
  answer += "Connection: close\r\n\r\n";
  if (!head) answer += body;
  return answer;
}

}  // namespace lantern::web
