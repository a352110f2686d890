/*
 * The console Ui is a function-local static, so the pointer handed to SetUi stays valid after the
 * call returns.
 */
#include "console_ui.h"

#include "platform/console_ui.h"

namespace lantern::tool {

void UseConsoleUi() {
  static ConsoleUi ui("lantern-tool: ");
  SetUi(&ui);
}

}  // namespace lantern::tool
