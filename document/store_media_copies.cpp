#include "document/store_media_copies.h"

#include "document/file_object_store.h"
#include "document/string_helpers.h"

namespace lantern {

StoreMediaCopies::StoreMediaCopies(FileObjectStore& store, std::string programFolder, AddressOf pageAddress)
    : store_(store), programFolder_(std::move(programFolder)), pageAddress_(std::move(pageAddress)) {}

std::optional<std::string> StoreMediaCopies::TempCopy(const std::string& chapterPath,
                                                      std::string_view fileObjectNumber, std::uint32_t checksum,
                                                      std::string_view extension) {
  // The number must read back as the same text, or the record it names is
  // not the one the element means.
  if (fileObjectNumber.empty() || fileObjectNumber.size() > 9 ||
      fileObjectNumber.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::int32_t number = ParseInt(fileObjectNumber);
  if (std::to_string(number) != fileObjectNumber) return std::nullopt;
  std::string copy = store_.ObjectTempFile(chapterPath, number, checksum, extension);
  if (copy.empty()) return std::nullopt;
  return copy;
}

}  // namespace lantern
