// CardPageWriter: writes the complete HTML page that shows one card.
//
// The page is the card's elements (each draws its own fragment, RenderHtml)
// inside a fixed frame: a head that links the card page script (web/card_page*.js,
// card_drawing.js, card_page.css) and carries the page's own values in an
// on-load function, the hidden helper elements through which program and page
// talk, the selection frame and resize handles, the edit background, the
// context menus and the drawing layer. docs/card_page.md gives the layout.
//
// A page goes to one of three places: into the caller's text (HTML export),
// into a file the caller names (page purpose 2), or into "tkc.htm" in the
// program folder, which the view then shows. The writer keeps no state
// between calls; what it needs besides the card and the request are the
// program-wide values of PageSettings. User-interface thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lantern {

class Card;
class CardElement;
class ViewCtrl;

// What the page is for. Values other than these behave as Plain.
enum class PagePurpose : std::int32_t {
  Plain = 0,
  AddGraphic = 1,    // opens in add-graphic mode on the subject textbox
  WriteToFile = 2,   // written to the file named by the argument
  OnscreenEdit = 3,  // opens with the subject textbox in on-screen editing
  Presentation = 5,  // a testing page that runs by itself
};

struct CardPageRequest {
  // The study window's mode: 2 testing, 3 integrating, 4 on-screen editing;
  // every other value is ordinary viewing and editing.
  std::int32_t studyMode = 1;
  // When given, the view is told what it has to do once the page has loaded.
  ViewCtrl* view = nullptr;
  PagePurpose purpose = PagePurpose::Plain;
  // Purposes 1 and 3: the subject element number, optionally followed by
  // "&" x "*" y (the click position in pixels). Purpose 2: the output file.
  std::string argument;
  bool dictate = false;
  bool multiConnect = false;
  bool write = false;  // save the page to its file
  // When given, the finished page is stored here and nothing is written.
  std::string* output = nullptr;
};

// The program-wide values that go into every page.
struct PageSettings {
  std::string programFolder;               // the home, ending with "/"
  std::string pageFolder;                  // where "tkc.htm" is written (ending with "/"); empty: the home
  std::int32_t returnFunctionIndicator = 0;  // Enter behaviour while editing: 0, 1 or 2
  std::string drawingColour = "#000000";   // the add-graphic toolbar's pen
  std::string drawingWidth = "6";
  std::int32_t windowRight = 0;   // the study window's right and bottom edge, pixels
  std::int32_t windowBottom = 0;
  // Where the page finds the card page script, relative to the page as the
  // server serves it: pages in the home are "<home>/tkc.htm", the scripts "lantern/".
  std::string scriptAddress = "../lantern/";
  // Waits before the second attempt of a failed save; tests replace it.
  std::function<void(std::chrono::milliseconds)> pause;
};

// The number of the textbox that holds objects whose owner is still to be chosen.
inline constexpr std::int32_t kHoldingTextbox = 88888888;

class CardPageWriter {
 public:
  explicit CardPageWriter(PageSettings settings);

  // Writes the page of `card`. True when the page was produced; false when it
  // was stored into the request's output text, or when the page file could
  // not be saved ("Failed save card error 15150" has been shown then). An
  // element whose fragment fails is left out, after the question whether to
  // delete it from the card (see RemovedAfterFailure).
  bool Write(Card& card, const CardPageRequest& request);

  const PageSettings& Settings() const { return settings_; }
  // How many elements the last Write took off the card: those whose fragment
  // failed (after the question) and what they left detached. They are
  // removed once the page is built; the caller marks the chapter changed and
  // records the card in the history.
  std::size_t RemovedAfterFailure() const { return removedAfterFailure_; }

 private:
  PageSettings settings_;
  std::size_t removedAfterFailure_ = 0;
};

// How many automatic steps a presentation waits on a textbox so that it can be
// read: "**WaitTime" N "**" in its stored text, else 17 steps per 50 characters
// of its plain text; 1 to 3 become 5. On a page that is not a presentation
// every wait is 5.
std::int32_t ReadingWait(std::string_view storedText, bool presentation);

// Whether the element's number can name its state variable and functions in
// a testing page's script: a damaged chapter may hold a negative number, which
// would make the whole script unreadable. Such an element takes no part in it.
bool HasScriptName(const CardElement& element);

// The script of a testing page: the answer state of every element, the
// Signaltext and Signalconnect functions that reveal the card step by step,
// RightClickStartStopDemo and ContinueDemo (the automatic run).
std::string TestingScript(const Card& card, bool presentation);

}  // namespace lantern
