// The store's own use of the temporary copies (store_temp_copies.cpp); the
// public part (root, folder, removal) is in file_object_store.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lantern {

// The path of the copy of one object of the store at storePath, its folder
// made when asked; empty for an unsafe extension or when the folder cannot be had.
std::string TemporaryCopyPath(const std::string& storePath, std::int32_t number, std::uint32_t checksum,
                              std::string_view extension, bool makeFolder);
// Removes the copy of one object, named by its record's texts.
void RemoveTemporaryCopy(const std::string& storePath, std::string_view number, std::string_view checksumText,
                         std::string_view extension);
// Removes every copy of one store.
void RemoveStoreCopies(const std::string& storePath);

}  // namespace lantern
