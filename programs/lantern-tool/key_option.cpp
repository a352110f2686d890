#include "key_option.h"

#include <algorithm>

#include "document/key_material.h"

namespace lantern::tool {

bool LoadKeysOption(Arguments& args, std::string& error) {
  std::string path = DefaultKeyMaterialPath();
  auto option = std::find(args.begin(), args.end(), "--keys");
  if (option != args.end()) {
    if (option + 1 == args.end()) {
      error = "--keys needs a file";
      return false;
    }
    path = *(option + 1);
    args.erase(option, option + 2);
  }
  return UseKeyMaterialFile(path, error);
}

}  // namespace lantern::tool
