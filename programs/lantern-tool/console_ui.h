// The Ui of lantern-tool: messages go to standard error, every question is
// refused (the tool never waits for a person).
#pragma once

namespace lantern::tool {

// Installs the console Ui as the program-wide Ui.
void UseConsoleUi();

}  // namespace lantern::tool
