// Fuzzes the start of reading a chapter file: the key marker at its end and
// the choice between a plain text and an encoded one, then the decoding. The
// input is written to a file of its own and read as a chapter file. Whatever
// the bytes, the result is one of the four outcomes: a plain text begins
// "<TMFM>", and the key kind is one the marker can name.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "document/chapter.h"
#include "crypto/key_material.h"
#include "crypto/scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantern;
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("lantern-fuzz-" + std::to_string(getpid()) + ".tkb")).string();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= kKeyMarkerLength) {
    const std::int32_t kind = Chapter::KindFromMarker(bytes.substr(bytes.size() - kKeyMarkerLength));
    if (kind < 0 || kind > 6) std::abort();
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
  const ChapterFileText file = ReadChapterFile(ChapterScrambler(), path);
  if (file.keyKind < 0 || file.keyKind > 6) std::abort();
  if (file.status == ChapterFileText::Status::Plain && !file.text.starts_with("<TMFM>")) std::abort();
  if (file.status == ChapterFileText::Status::Unreadable && size > 0) std::abort();
  return 0;
}
