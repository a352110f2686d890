// WebBrowserPage: the BrowserPage shown in a real browser over the loopback
// server.
//
// Each operation is sent to the page as a channel operation and waits for the
// page's answer; a page that does not answer within the time-out counts as
// "no document". The page's events (navigations, load completion) wait in the
// server's queue until the user-interface thread calls DispatchEvents, which
// hands them to the receiver one by one and answers each navigation with the
// receiver's verdict. The requests of dialogs shown in the page go to the
// PageDialogs; while one of them is modal, every navigation is refused
// without reaching the receiver, as a click outside a modal dialog would be.
#pragma once

#include <chrono>

#include "platform/browser_page.h"
#include "platform/web/web_server.h"

namespace lantern::web {

// Receiver of the requests of the dialogs in the page (WebUi implements it).
class PageDialogs {
 public:
  virtual ~PageDialogs() = default;
  // True while a modal dialog waits for the person.
  virtual bool Modal() const = 0;
  // Carries out a dialog's request (JSON as the page sent it) and returns the reply (JSON).
  virtual std::string Request(std::string_view json) = 0;
};

class WebBrowserPage final : public BrowserPage {
 public:
  explicit WebBrowserPage(WebServer& server,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(3000))
      : server_(server), timeout_(timeout) {}

  // Delivers the waiting page events, waiting up to wait for the first one.
  // Returns how many were delivered. User-interface thread only.
  int DispatchEvents(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  void SetEvents(BrowserPageEvents* events) override { events_ = events; }
  // Where dialog requests go; nullptr refuses them. Must outlive its registration.
  void SetDialogs(PageDialogs* dialogs) { dialogs_ = dialogs; }
  bool ShowPage(std::string_view path) override;
  std::string OwnAddress() override { return server_.BaseUrl(); }
  bool HasDocument() override;
  std::string Title() override;
  bool SetTitle(std::string_view title) override;
  bool ClickElement(std::string_view id) override;
  TitleClick WriteTitleAndClick(std::string_view id, std::string_view title, std::string_view heldMark) override;
  bool ExecCommand(std::string_view name, bool showUi, std::string_view value) override;
  std::optional<std::string> QueryCommandValue(std::string_view name) override;
  std::optional<std::string> ElementHtml(std::string_view id, bool outer) override;
  bool SetElementHtml(std::string_view id, std::string_view html, bool outer) override;
  bool SetBodyHtml(std::string_view html, bool outer) override;
  bool AppendBodyHtml(std::string_view html) override;
  bool ReplaceScript(int index, std::string_view text) override;
  std::optional<ScrollPosition> Scroll() override;
  bool SetScroll(ScrollPosition position) override;
  bool HasFocus() override;
  bool Focus() override;
  bool Print() override;

 private:
  std::optional<PageAnswer> Ask(const PageOperation& operation);
  bool Do(const PageOperation& operation);

  WebServer& server_;
  std::chrono::milliseconds timeout_;
  BrowserPageEvents* events_ = nullptr;
  PageDialogs* dialogs_ = nullptr;
};

}  // namespace lantern::web
