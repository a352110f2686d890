// StoreMediaCopies: the temporary copies that card pages show, made by the
// file-object store. The program installs one with SetMediaCopies once the
// home is known (and sets the root of the copies there), with the page
// addresses under which its server serves the copies and the program folder.
#pragma once

#include <functional>
#include <string>

#include "document/element_fragments.h"

namespace lantern {

class FileObjectStore;

class StoreMediaCopies final : public MediaCopies {
 public:
  // The page address of a file; without one a page names the path itself.
  using AddressOf = std::function<std::string(const std::string& path)>;

  // programFolder: the home, ending with "/".
  StoreMediaCopies(FileObjectStore& store, std::string programFolder, AddressOf pageAddress = {});

  // A copy made by FileObjectStore::ObjectTempFile; no value for an object
  // number that is not a plain decimal number or an object that cannot be had.
  std::optional<std::string> TempCopy(const std::string& chapterPath, std::string_view fileObjectNumber,
                                      std::uint32_t checksum, std::string_view extension) override;
  std::string ProgramFolder() const override { return programFolder_; }
  std::string PageAddress(const std::string& path) const override {
    return pageAddress_ ? pageAddress_(path) : path;
  }

 private:
  FileObjectStore& store_;
  std::string programFolder_;
  AddressOf pageAddress_;
};

}  // namespace lantern
