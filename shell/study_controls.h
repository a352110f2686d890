// The study window's controls and menu bar as data: every button of the
// strip with its id, caption, tooltip and command, and the eight menus with
// their items. The window's page draws them from this data (the program
// writes it into the window's state) and names a command by its word when
// the person uses one; StudyWindow::Run carries it out. The captions with "&"
// mark the letter that opens the menu with Alt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lantern {

enum class ControlKind { Button, PictureButton, Toggle, ColourButton, List };

struct StudyControl {
  int id = 0;
  ControlKind kind = ControlKind::Button;
  std::string_view caption;  // the text on a button; empty for a picture button
  std::string_view tooltip;
  std::string_view command;  // the word StudyWindow::Run takes; empty for the lists
};

// The strip of controls across the top, left to right.
const std::vector<StudyControl>& StudyControls();
// The control with this command word, or null.
const StudyControl* ControlFor(std::string_view command);

struct StudyMenuItem {
  std::string_view caption;  // "" for a separator
  std::string_view command;  // empty for a submenu or a separator
  std::vector<StudyMenuItem> items;  // the submenu's items
};

struct StudyMenu {
  std::string_view caption;  // with the "&" before the Alt letter
  std::vector<StudyMenuItem> items;
};

// The menu bar: "&File" ... "&Help", in order. The " Recent File" submenu is
// filled from the recent files by the caller (commands "Recent1".."Recent4").
const std::vector<StudyMenu>& StudyMenus();
// The caption of the menu item with this command word (the first found), or empty.
std::string_view MenuCaptionFor(std::string_view command);

}  // namespace lantern
