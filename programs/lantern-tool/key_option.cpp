#include "key_option.h"

#include "crypto/key_material.h"

namespace lantern::tool {

bool LoadKeysOption(const CommandLine& line, std::string& error) {
  const auto option = line.options.find("--keys");
  return UseKeyMaterialFile(option != line.options.end() ? option->second : DefaultKeyMaterialPath(), error);
}

}  // namespace lantern::tool
