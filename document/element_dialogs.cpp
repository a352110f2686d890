/*
 * Keeps the installed dialogs as a plain pointer without owning them, so the installer must keep
 * them alive while installed.
 */
#include "document/element_dialogs.h"

namespace lantern {
namespace {
ElementDialogs* installedDialogs = nullptr;
}  // namespace

ElementDialogs* TheElementDialogs() { return installedDialogs; }

ElementDialogs* SetElementDialogs(ElementDialogs* dialogs) {
  ElementDialogs* previous = installedDialogs;
  installedDialogs = dialogs;
  return previous;
}

}  // namespace lantern
