#include "platform/web/web_security.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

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
      return {};
    }
    filled += static_cast<size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += kDigits[byte >> 4];
    token += kDigits[byte & 0xF];
  }
  return token;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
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
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view name = relative.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    start = end + 1;
  }
  auto root = RealPath(folder);
  auto file = RealPath(folder / std::string(relative));
  if (!root || !file) return std::nullopt;
  const std::string& rootText = root->native();
  const std::string& fileText = file->native();
  std::string rootPrefix = rootText.ends_with('/') ? rootText : rootText + "/";
  if (!fileText.starts_with(rootPrefix)) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*file, error)) return std::nullopt;
  return file;
}

bool IsCommandText(std::string_view text) {
  for (std::string_view prefix : kCommandPrefixes) {
    if (text.find(prefix) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace lantern::web
