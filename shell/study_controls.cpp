/*
 * Two fixed tables, one of strip controls and one of menus, and the lookups that turn a command
 * word into its control or its menu caption. Each table is built on the first call that asks for
 * it and is then handed out by const reference, so callers share one copy and read it without
 * changing it. The command word joins the tables: a word such as "AddCardEnd" stands in both,
 * while "Search" stands only in the strip. The captions, tooltips and words are views of string
 * literals, so a view taken from a table stays valid for the whole run.
 */
#include "shell/study_controls.h"

namespace lantern {

// The order of the rows is the order of the strip, so a moved row moves its control. A new row's
// word must match a branch in StudyWindow::RunKnown, or using the control only brings up the "not
// available" message.
const std::vector<StudyControl>& StudyControls() {
  using K = ControlKind;
  static const std::vector<StudyControl> controls = {
      {1190, K::PictureButton, "", "Go Back to last card viewed", "GoBack"},
      {1191, K::PictureButton, "", "Go Forward to next card viewed", "GoForward"},
      {1245, K::Button, "Search", "Search", "Search"},
      {1427, K::PictureButton, "", "Create New Chapter (of Cards)", "NewChapter"},
      {1035, K::PictureButton, "",
       "Open All Chapters in Working Directory.\n\n(The Working Directory is the last folder/directory that you "
       "opened a chapter in).",
       "OpenAllChapters"},
      {1224, K::PictureButton, "", "Open Chapter(s)", "OpenChapters"},
      {1428, K::PictureButton, "", "Print Card", "Print"},
      {1040, K::PictureButton, "", "Previous Chapter", "PreviousChapter"},
      {1036, K::PictureButton, "", "Previous Card", "PreviousCard"},
      {1280, K::List, "", "", ""},
      {1281, K::List, "", "", ""},
      {1039, K::PictureButton, "", "Next Chapter", "NextChapter"},
      {1037, K::PictureButton, "", "Next Card", "NextCard"},
      {1028, K::Toggle, "Knowl. Tree", "Toggle the Knowledge Tree (turn it on and off).", "KnowledgeTree"},
      {1525, K::Button, "<", "Insert a New Card BEFORE this one", "AddCardBefore"},
      {1426, K::PictureButton, "", "Add a New Card (To the END of this Chapter)", "AddCardEnd"},
      {1526, K::Button, ">", "Insert a New Card AFTER this one", "AddCardAfter"},
      {1528, K::PictureButton, "", "Memory toolbox", "MemoryToolbox"},
      {1527, K::PictureButton, "", "Standard Organise Card's Textboxes", "Organise"},
      {1384, K::PictureButton, "",
       "Make some major modifications to the Chapters\nIncl. Renumber,Insert,Delete Cards etc", "ChapterMaintenance"},
      {1383, K::PictureButton, "", "Undo Edit", "Undo"},
      {1515, K::PictureButton, "", "Display Study Progress Report", "ProgressReport"},
      {1385, K::PictureButton, "", "Redo Edit", "Redo"},
      {1282, K::Toggle, "Force Test Mode", "View what this card looks like in test mode.\nClick again to finish test mode.",
       "ForceTestMode"},
      {1283, K::Toggle, "Auto",
       "In Test Mode -- Auto Complete Card Being Tested\n\nOR\n\nView cards in Demonstration/Presentation mode",
       "Auto"},
      {1027, K::ColourButton, "Next Test", "", "NextTest"},
      {1294, K::PictureButton, "", "Help", "Help"},
  };
  return controls;
}

// Walks the strip from the left and returns a pointer into the shared table, which the caller must
// not delete.
const StudyControl* ControlFor(std::string_view command) {
  for (const StudyControl& control : StudyControls()) {
    // The two lists have an empty command, so without the check for an empty word a search for ""
    // would return list 1280 instead of null.
    if (!command.empty() && control.command == command) return &control;
  }
  return nullptr;
}

// A command may appear in more than one menu, as "StudyTips" does under Tools and Help. The copies
// have to be kept alike by hand, except for the online items, which come from one list.
const std::vector<StudyMenu>& StudyMenus() {
  // This and the online list are copied into the menus, so both have to be declared ahead of the
  // menu table.
  static const StudyMenuItem kSeparator{"", "", {}};
  // Tools shows these three in this order as a submenu, but Help picks them by index as 2, 0, 1,
  // which puts Contact first. Inserting or moving an entry here changes what Help shows.
  static const std::vector<StudyMenuItem> kOnline = {
      {"Online Discussion", "OnlineDiscussion", {}},
      {"Online FAQs", "OnlineFaqs", {}},
      {"Contact Quillstone Team", "Contact", {}},
  };
  static const std::vector<StudyMenu> menus = {
      {"&File",
       {{"New Chapter", "NewChapter", {}},
        kSeparator,
        {"Add Card to End", "AddCardEnd", {}},
        {"Insert New Card Before", "AddCardBefore", {}},
        {"Insert New Card After This", "AddCardAfter", {}},
        kSeparator,
        {"Open Selected Chapters", "OpenChapters", {}},
        {"Open All Chapters", "OpenAllChapters", {}},
        {" Recent File", "", {}},
        kSeparator,
        {"Save (this chapter)", "Save", {}},
        {"Save Copy To...", "SaveCopy", {}},
        kSeparator,
        {"Print", "Print", {}},
        kSeparator,
        {"Exit", "Exit", {}}}},
      {"&Edit",
       {{"Refresh", "Refresh", {}},
        kSeparator,
        {"Undo", "Undo", {}},
        {"Redo", "Redo", {}},
        kSeparator,
        {"Major Cut/Paste/Del Cards", "ChapterMaintenance", {}},
        {" Chapter", "",
         {{"Rename", "RenameChapter", {}},
          {"Delete all progress learning this chapter", "ForgetChapterProgress", {}},
          {"Alter Weight of Entire Chapter", "ChapterWeight", {}}}},
        {" Card", "",
         {{"Reposition", "RepositionCard", {}},
          {"Modify Card's weight", "CardWeight", {}},
          {"Set as if never seen before", "ForgetCard", {}},
          {"Delete", "DeleteCard", {}}}}}},
      {"E&xport/Import",
       {{"Export Open Chapters + Study Progress", "ExportStudy", {}},
        {"Import Exported Chapters + Study Progress", "ImportStudy", {}},
        kSeparator,
        {"Export Open Chapters as HTML", "ExportHtml", {}}}},
      {"&Options", {{"Preferences", "Preferences", {}}}},
      {"&Tools",
       {{"Online", "", kOnline},
        kSeparator,
        {"Open 'Gatherer' for online note taking", "Gatherer", {}},
        {"Standard Organise this Card without Focus", "OrganiseNoFocus", {}},
        {"Display Progress Report", "ProgressReport", {}},
        kSeparator,
        {"Quillstone use AND Study tips", "StudyTips", {}},
        {"Have a break", "HaveABreak", {}},
        {"Do Feedback Questionairre", "Questionnaire", {}},
        kSeparator,
        {"Uninstall Quillstone", "Uninstall", {}}}},
      {"Tem&plates",
       {{"Select Template to overwrite this NEW Card", "TemplateSelect", {}},
        {"Add this Card to list of Templates", "TemplateAdd", {}},
        kSeparator,
        {"Define Default New Card Template", "TemplateNewCard", {}},
        {"Define Default Textbox Template", "TemplateTextbox", {}}}},
      {"&User",
       {{"New User", "NewUser", {}},
        {"Change User", "ChangeUser", {}},
        {"Delete User", "DeleteUser", {}},
        kSeparator,
        {"List all Users", "ListUsers", {}}}},
      {"&Help",
       {{"Do Interactive Tutorial (Recommended)", "Tutorial", {}},
        {"Help Other", "Help", {}},
        kSeparator,
        {"Quillstone use AND Study tips", "StudyTips", {}},
        kOnline[2],
        kOnline[0],
        kOnline[1],
        kSeparator,
        {"Acknowledgements", "Acknowledgements", {}},
        {"About Quillstone", "About", {}}}},
  };
  return menus;
}

namespace {
// Searches depth first: an item is tested before its own submenu, and that submenu before the next
// item. "RenameChapter" is found by stepping into " Chapter" under Edit.
std::string_view FindCaption(const std::vector<StudyMenuItem>& items, std::string_view command) {
  for (const StudyMenuItem& item : items) {
    // Separators and submenu headings have an empty command, and an empty search word must not
    // match them.
    if (!command.empty() && item.command == command) return item.caption;
    // An empty result means "not found", so an item that has a command also needs a caption.
    if (std::string_view found = FindCaption(item.items, command); !found.empty()) return found;
  }
  return {};
}
}  // namespace

// Menus are searched from left to right, so "StudyTips" gets its caption from Tools, not Help. The
// "Recent1" style words are not in the table and give an empty result, which is why
// StudyWindow::Run tests for them separately.
std::string_view MenuCaptionFor(std::string_view command) {
  for (const StudyMenu& menu : StudyMenus()) {
    if (std::string_view found = FindCaption(menu.items, command); !found.empty()) return found;
  }
  return {};
}

}  // namespace lantern
