/*
 * Registers the version command during static initialization, before main() dispatches; its
 * handler prints one line and reports success.
 */
#include <iostream>

#include "tool_command.h"

namespace lantern::tool {
namespace {

ToolCommand versionCommand("version", "prints the version of lantern-tool",
                           "usage: lantern-tool version\n\nPrints the version of lantern-tool.\n",
                           [](const Arguments&) {
                             // LANTERN_VERSION must come from the build's compile definitions; no
                             // included header defines it.
                             std::cout << "lantern-tool " << LANTERN_VERSION << "\n";
                             return 0;
                           });

}  // namespace
}  // namespace lantern::tool
