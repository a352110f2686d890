// BrowserPage: the page that the view control shows and drives.
//
// The core shows a page file and then talks to the document in it: it reads
// and writes the title (the program-to-page message lane), clicks elements by
// id, runs editing commands, reads and replaces element HTML and the body,
// and keeps the scroll position. The page, in turn, reports every navigation
// before it happens, and the owner decides whether it goes ahead (command
// texts never do), and reports when a page has finished loading.
//
// All texts are 8-bit Windows-1252. Every call comes from the user-interface
// thread and returns when the page has answered; an implementation that
// cannot reach a document answers as if there were none (false, an empty
// text, no value). Events are delivered on the same thread.
//
// platform/web implements it over the loopback server; platform/fake records
// what the core asked of it, for tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lantern {

// Receiver of the page's events; the view control implements it.
class BrowserPageEvents {
 public:
  virtual ~BrowserPageEvents() = default;

  // Before the page navigates to url (the exact text the page gave, which may
  // have a path in front of a command word). True lets the navigation go
  // ahead; false refuses it and the page stays as it is.
  virtual bool BeforeNavigate(std::string_view url) = 0;

  // The page shown (or navigated to) has finished loading.
  virtual void LoadCompleted(std::string_view url) = 0;
};

struct ScrollPosition {
  int left = 0;
  int top = 0;
  bool operator==(const ScrollPosition&) const = default;
};

class BrowserPage {
 public:
  virtual ~BrowserPage() = default;

  // Where navigation and load events go; nullptr stops them (navigations are
  // then let through). The receiver must outlive its registration.
  virtual void SetEvents(BrowserPageEvents* events) = 0;

  // Shows the page file at path (a file the program wrote, or a help page).
  // False when the file cannot be shown. Loading completes later and is
  // reported through LoadCompleted. The program's own request is not passed
  // to BeforeNavigate.
  virtual bool ShowPage(std::string_view path) = 0;

  // The address in front of every page of the program's own (for example
  // "http://127.0.0.1:PORT/TOKEN/"), as it appears in front of the navigations
  // that BeforeNavigate reports; empty when navigations come without one. A
  // navigation that begins with a scheme or "//" is the program's own only when
  // it begins with this. It holds the session token: never log or show it.
  virtual std::string OwnAddress() = 0;

  // True while a loaded document can be reached.
  virtual bool HasDocument() = 0;

  // The document title; an empty text when there is no document.
  virtual std::string Title() = 0;
  virtual bool SetTitle(std::string_view title) = 0;

  // Clicks the element with that id, running its handlers before returning.
  // False when there is no such element.
  virtual bool ClickElement(std::string_view id) = 0;

  // What came of WriteTitleAndClick.
  enum class TitleClick {
    Clicked,    // the title was written and the element clicked
    StillHeld,  // the title still held an unread message: nothing written
    Failed,     // no document, or no such element
  };

  // Writes title and clicks the element with that id, as one step. When the
  // title already begins with heldMark (a message the page has not read yet),
  // the element is clicked first so that the page reads it; if the title then
  // still begins with heldMark, nothing is written and the answer is
  // StillHeld. This version does it with Title, SetTitle and ClickElement; a
  // page across a channel does it in one exchange.
  virtual TitleClick WriteTitleAndClick(std::string_view id, std::string_view title, std::string_view heldMark) {
    if (!heldMark.empty() && Title().starts_with(heldMark)) {
      if (!ClickElement(id)) return TitleClick::Failed;
      if (Title().starts_with(heldMark)) return TitleClick::StillHeld;
    }
    if (!SetTitle(title) || !ClickElement(id)) return TitleClick::Failed;
    return TitleClick::Clicked;
  }

  // Runs an editing command ("Bold", "FontSize", ...) on the document's
  // selection; value is passed as text. False when the browser refused it.
  virtual bool ExecCommand(std::string_view name, bool showUi, std::string_view value) = 0;
  // The current value of an editing command; no value when it cannot be had.
  virtual std::optional<std::string> QueryCommandValue(std::string_view name) = 0;

  // Inner (or, with outer, outer) HTML of the element with that id; no value
  // when there is no such element.
  virtual std::optional<std::string> ElementHtml(std::string_view id, bool outer) = 0;
  // Replaces the inner (or outer) HTML of the element with that id.
  virtual bool SetElementHtml(std::string_view id, std::string_view html, bool outer) = 0;

  // Sets the body's inner (or outer) HTML, or inserts html at its end.
  virtual bool SetBodyHtml(std::string_view html, bool outer) = 0;
  virtual bool AppendBodyHtml(std::string_view html) = 0;

  // Replaces the text of the page's script element number index (counted in
  // document order, the page's own scripts only) and runs the new text.
  virtual bool ReplaceScript(int index, std::string_view text) = 0;

  // The body's scroll position, and moving it.
  virtual std::optional<ScrollPosition> Scroll() = 0;
  virtual bool SetScroll(ScrollPosition position) = 0;

  virtual bool HasFocus() = 0;
  virtual bool Focus() = 0;

  // Prints the document with the browser's print dialog.
  virtual bool Print() = 0;
};

}  // namespace lantern
