// Fuzzes what the loopback server makes of a request before it serves it:
// the bytes received are read as a head (HeadEnd, ReadRequestHead) and
// judged with a fixed token and port (ScreenRequest); a request let through
// has its path decoded and resolved inside a small folder, as a file request
// is. Whatever the bytes, a request let through must carry the token and the
// server's own Host, be a GET, HEAD or POST, and as a POST carry the own
// Origin and a length within the limit; a resolved file must lie inside the
// folder; the refusal never shows the token.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/web/web_security.h"

namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
constexpr int kPort = 8123;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A folder with a page, a file in a sub-folder and links in and out; removed
// when the run ends.
class ServedFolder {
 public:
  ServedFolder() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "lantern-web-fuzz-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "served" / "sub");
    std::ofstream(root_ / "served" / "page.htm") << "x";
    std::ofstream(root_ / "served" / "sub" / "b c.png") << "x";
    std::ofstream(root_ / "secret.txt") << "x";
    fs::create_symlink(root_ / "secret.txt", root_ / "served" / "out.txt");
    fs::create_symlink(root_ / "served" / "page.htm", root_ / "served" / "in.htm");
    served_ = fs::canonical(root_ / "served");
  }
  ~ServedFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& path() const { return served_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path served_;
};

const std::filesystem::path& Served() {
  static const ServedFolder folder;
  return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantern::web;
  std::string_view received(reinterpret_cast<const char*>(data), size);
  size_t end = HeadEnd(received);
  RequestHead head = ReadRequestHead(end == std::string_view::npos ? received : received.substr(0, end));
  if (end == std::string_view::npos) Check(head.status != 0);
  Screening screening = ScreenRequest(head, kToken, kPort);

  if (screening.status != 0) {
    std::string answer = ScreenedAnswer(screening.status, head.method == "HEAD");
    Check(answer.starts_with("HTTP/1.1 ") && answer.find(kToken) == std::string::npos);
    return 0;
  }
  Check(head.status == 0);
  Check(head.method == "GET" || head.method == "HEAD" || head.method == "POST");
  Check(IsOwnHost(head.host, kPort));
  auto path = PathAfterToken(head.target, kToken);
  Check(path.has_value() && *path == screening.path);
  Check(screening.path.find('?') == std::string_view::npos);
  Check(!head.transferEncoding);
  if (head.method == "POST") {
    Check(IsOwnOrigin(head.origin, kPort));
    Check(head.contentLength.has_value() && *head.contentLength <= kMaxBodyLength);
  } else {
    Check(head.contentLength.value_or(0) == 0);
  }

  // The path as a file request uses it: "<folder>/<file>".
  auto decoded = PercentDecode(screening.path);
  if (!decoded) return 0;
  Check(decoded->find('\0') == std::string::npos);
  IsCommandText(*decoded);
  size_t slash = decoded->find('/');
  if (slash == std::string::npos) return 0;
  auto file = ResolveInside(Served(), std::string_view(*decoded).substr(slash + 1));
  if (file) {
    Check(file->native().starts_with(Served().native() + "/"));
    Check(std::filesystem::is_regular_file(*file));
  }
  return 0;
}
