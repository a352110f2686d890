// Resources: where the installed, read-only files of the program are found
// (key material, help pages, example and template chapters, web pages).
//
// The folder is `$LANTERN_RESOURCES` when that is set; else the folder
// "resources" beside the running executable when it exists (an installed or
// copied program); else the source tree's own resources/ folder, so that a
// program run from a build folder finds them without installing.
#pragma once

#include <string>

namespace lantern {

// The resource folder, without a trailing "/".
std::string ResourceFolder();

}  // namespace lantern
