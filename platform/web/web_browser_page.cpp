/*
 * Turns each page call into a PageOperation, sends it through the server and translates the answer
 * into the caller's result type. Ask is the common path: a missing answer and one with ok false
 * look the same to its callers. Do keeps only whether it succeeded. Events take the opposite way,
 * pulled from the server by DispatchEvents and passed to the receiver or the dialogs.
 */
#include "platform/web/web_browser_page.h"

#include <charconv>

namespace lantern::web {

int WebBrowserPage::DispatchEvents(std::chrono::milliseconds wait) {
  int delivered = 0;
  // Only the first event is waited for; after that the queue is drained without waiting, so a
  // quiet page costs at most one wait.
  while (auto event = server_.NextEvent(delivered == 0 ? wait : std::chrono::milliseconds(0))) {
    ++delivered;
    if (event->kind == WebServer::Event::Kind::Navigate) {
      // The modal test comes first, so the receiver never hears of a navigation refused this way.
      // Without a receiver, navigation is allowed.
      bool allow = dialogs_ != nullptr && dialogs_->Modal()
                       ? false
                       : events_ == nullptr || events_->BeforeNavigate(event->text);
      server_.Decide(event->id, allow);
    } else if (event->kind == WebServer::Event::Kind::Dialog) {
      // A reply goes out even when no dialogs are registered, so the request does not stay
      // unanswered.
      server_.Reply(event->id, dialogs_ != nullptr ? dialogs_->Request(event->text) : R"({"ok":false})");
    } else if (events_ != nullptr) {
      events_->LoadCompleted(event->text);
    }
  }
  return delivered;
}

// Blocks until the answer arrives or the time-out given at construction runs out.
std::optional<PageAnswer> WebBrowserPage::Ask(const PageOperation& operation) {
  auto answer = server_.Call(operation, timeout_);
  if (!answer || !answer->ok) return std::nullopt;
  return answer;
}

bool WebBrowserPage::Do(const PageOperation& operation) { return Ask(operation).has_value(); }

bool WebBrowserPage::ShowPage(std::string_view path) {
  auto url = server_.UrlFor(std::filesystem::path(path));
  // A path the server has no address for fails here, before anything is sent to the page.
  if (!url) return false;
  return Do(PageOperation("show").Text("url", *url));
}

// Asks the server about the connection instead of sending an operation, so there is no wait for an
// answer from the page.
bool WebBrowserPage::HasDocument() { return server_.PageConnected(); }

// An empty result can mean an empty title or a failed exchange; QueryCommandValue and ElementHtml
// keep the two apart by returning no value on failure.
std::string WebBrowserPage::Title() {
  auto answer = Ask(PageOperation("getTitle"));
  return answer ? answer->value : std::string();
}

bool WebBrowserPage::SetTitle(std::string_view title) { return Do(PageOperation("setTitle").Text("title", title)); }

bool WebBrowserPage::ClickElement(std::string_view id) { return Do(PageOperation("click").Text("id", id)); }

BrowserPage::TitleClick WebBrowserPage::WriteTitleAndClick(std::string_view id, std::string_view title,
                                                           std::string_view heldMark) {
  // One exchange: the page checks, writes and clicks without a round trip
  // between the steps.
  auto answer = Ask(PageOperation("titleAndClick").Text("id", id).Text("title", title).Text("heldMark", heldMark));
  if (!answer) return TitleClick::Failed;
  // Any successful answer other than "held" counts as clicked, an empty one included.
  return answer->value == "held" ? TitleClick::StillHeld : TitleClick::Clicked;
}

bool WebBrowserPage::ExecCommand(std::string_view name, bool showUi, std::string_view value) {
  return Do(PageOperation("execCommand").Text("name", name).Flag("showUi", showUi).Text("value", value));
}

std::optional<std::string> WebBrowserPage::QueryCommandValue(std::string_view name) {
  auto answer = Ask(PageOperation("queryCommandValue").Text("name", name));
  if (!answer) return std::nullopt;
  return answer->value;
}

std::optional<std::string> WebBrowserPage::ElementHtml(std::string_view id, bool outer) {
  auto answer = Ask(PageOperation("getHtml").Text("id", id).Flag("outer", outer));
  if (!answer) return std::nullopt;
  return answer->value;
}

bool WebBrowserPage::SetElementHtml(std::string_view id, std::string_view html, bool outer) {
  return Do(PageOperation("setHtml").Text("id", id).Text("html", html).Flag("outer", outer));
}

bool WebBrowserPage::SetBodyHtml(std::string_view html, bool outer) {
  return Do(PageOperation("setBody").Text("html", html).Flag("outer", outer));
}

bool WebBrowserPage::AppendBodyHtml(std::string_view html) {
  return Do(PageOperation("appendBody").Text("html", html));
}

bool WebBrowserPage::ReplaceScript(int index, std::string_view text) {
  return Do(PageOperation("replaceScript").Number("index", index).Text("text", text));
}

std::optional<ScrollPosition> WebBrowserPage::Scroll() {
  auto answer = Ask(PageOperation("getScroll"));
  if (!answer) return std::nullopt;
  // "left,top"
  const std::string& text = answer->value;
  auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  ScrollPosition position;
  // For "0,120" the comma is at index 1, so left is read from "0" and top from "120". from_chars
  // skips no blanks, so "0, 120" is refused; characters after a valid number are ignored.
  auto left = std::from_chars(text.data(), text.data() + comma, position.left);
  auto top = std::from_chars(text.data() + comma + 1, text.data() + text.size(), position.top);
  if (left.ec != std::errc() || top.ec != std::errc()) return std::nullopt;
  return position;
}

bool WebBrowserPage::SetScroll(ScrollPosition position) {
  return Do(PageOperation("setScroll").Number("left", position.left).Number("top", position.top));
}

bool WebBrowserPage::HasFocus() {
  auto answer = Ask(PageOperation("hasFocus"));
  // The page's boolean arrives as the text DecodeAnswer made of it, hence the comparison with
  // "true". A page that does not answer counts as having no focus.
  return answer && answer->value == "true";
}

bool WebBrowserPage::Focus() { return Do(PageOperation("focus")); }

bool WebBrowserPage::Print() { return Do(PageOperation("print")); }

}  // namespace lantern::web
