// GathererWindow: the gatherer's window without its drawing. It holds the
// card being built and the gathering chapter, answers the page's commands
// and the buttons, and hands finished cards to the main program.
//
// The page (web/gatherer.htm) holds the text area "PasteDiv", the card area
// "cardarea" (each textbox a box "text%d", each connect a line "line%d") and
// the hidden click targets "clickablediv" (paste the clipboard),
// "clickablediv2" (fill in the blank), "rollup" and "unroll". It navigates to
// "QuillstoneFloater" + a command: "RUN" + a button word, "CLICKTEXT" + a
// textbox number, "PASTED", "DIRECTTYPE" or "READFILLERFORBLANKFROMTITLE"
// (the selection in the document title).
//
// "ADD CARD" appends the card's block to "float.dat" in the home and
// broadcasts "ADD_FLOAT_CARD_TO_CHAPTER" on the instance bus. Messages go
// through TheUi(), the time comes from TheClock(). User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "gatherer/gatherer_card.h"

namespace lantern {

class BrowserPage;
class InstanceBus;

inline constexpr std::string_view kGathererPrefix = "QuillstoneFloater";

class GathererWindow {
 public:
  // home: the Lantern home, ending with "/".
  GathererWindow(std::string home, BrowserPage& page, InstanceBus& bus);

  // The chapter from the command line: quotes and blanks at its ends removed.
  void SetChapter(std::string_view path);
  const std::string& Chapter() const { return chapter_; }
  std::string Title() const;

  // A navigation of the page. The gatherer's commands are run and refused
  // (false), so that the page stays; of the rest only the program's own
  // pages may load.
  bool Navigate(std::string_view url);
  // A button: PASTE, FILLBLANK, SERIAL, PARALLEL, DELETE, ADDCARD,
  // OPENCHAPTER, HELP, ROLLUP, EXIT. False for a word it does not know.
  bool Run(std::string_view word);
  // A command of the page (after the prefix).
  void PageCommand(std::string_view command);
  // The page has (re)loaded: it is drawn from the window's state.
  void PageLoaded();

  const GathererCard& Card() const { return card_; }
  bool RolledUp() const { return rolledUp_; }
  // The person chose Exit.
  std::function<void()> onExit;

 private:
  void Paste();
  void Serial();
  void Parallel();
  void FillInBlank(std::string selection);
  void AddCard();
  void OpenChapter();
  void TakeText(bool pasted);
  void ShowCurrentText();
  void DrawCard();
  // The text area and the card drawn again, after a change of the card.
  void ShowTextAndCard();
  void RollUp(bool up);

  const std::string home_;
  BrowserPage& page_;
  InstanceBus& bus_;
  GathererCard card_;
  std::string chapter_;
  bool rolledUp_ = false;
};

// The card area's HTML for the card.
std::string GathererCardHtml(const GathererCard& card);

}  // namespace lantern
