// FakeBrowserPage: a BrowserPage without a browser, for tests.
//
// It keeps a tiny document: a title, a body text and element HTML by id. It
// records every page shown, every title written, every click and every
// editing command, and lets a test play the page's side: Navigate() asks the
// events as a real page would, FinishLoading() reports the load. Without a
// document (before ShowPage, or after LoseDocument) every call answers as if
// the page could not be reached.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/browser_page.h"

namespace lantern {

class FakeBrowserPage final : public BrowserPage {
 public:
  struct Command {
    std::string name;
    bool showUi = false;
    std::string value;
    bool operator==(const Command&) const = default;
  };

  // What the test reads back.
  std::vector<std::string> shownPages;
  std::vector<std::string> titlesWritten;
  std::vector<std::string> clicks;
  std::vector<Command> commands;
  std::vector<std::string> scripts;  // texts given to ReplaceScript, by call
  std::map<std::string, std::string> elements;  // id -> outer HTML
  std::string title;
  std::string body;
  ScrollPosition scroll;
  bool focused = false;
  int prints = 0;
  std::string ownAddress;  // what OwnAddress answers

  // What clicking an element does in the page (for example, reading the title
  // as the fast-message element does). Runs before ClickElement returns.
  std::map<std::string, std::function<void(FakeBrowserPage&)>> onClick;
  // Answers of QueryCommandValue by command name.
  std::map<std::string, std::string> commandValues;

  // The page's side.
  // Asks the events about a navigation; true when it was let through.
  bool Navigate(std::string_view url) {
    navigations.emplace_back(url);
    return events_ == nullptr || events_->BeforeNavigate(url);
  }
  void FinishLoading() {
    hasDocument_ = true;
    if (events_ != nullptr) events_->LoadCompleted(shownPages.empty() ? "" : shownPages.back());
  }
  void LoseDocument() { hasDocument_ = false; }
  std::vector<std::string> navigations;

  void SetEvents(BrowserPageEvents* events) override { events_ = events; }

  bool ShowPage(std::string_view path) override {
    shownPages.emplace_back(path);
    return true;
  }
  std::string OwnAddress() override { return ownAddress; }
  bool HasDocument() override { return hasDocument_; }

  std::string Title() override { return hasDocument_ ? title : std::string(); }
  bool SetTitle(std::string_view text) override {
    if (!hasDocument_) return false;
    title = text;
    titlesWritten.emplace_back(text);
    return true;
  }

  bool ClickElement(std::string_view id) override {
    if (!hasDocument_ || !elements.contains(std::string(id))) return false;
    clicks.emplace_back(id);
    if (auto handler = onClick.find(std::string(id)); handler != onClick.end()) handler->second(*this);
    return true;
  }

  bool ExecCommand(std::string_view name, bool showUi, std::string_view value) override {
    if (!hasDocument_) return false;
    commands.push_back({std::string(name), showUi, std::string(value)});
    return true;
  }
  std::optional<std::string> QueryCommandValue(std::string_view name) override {
    if (!hasDocument_) return std::nullopt;
    auto found = commandValues.find(std::string(name));
    if (found == commandValues.end()) return std::nullopt;
    return found->second;
  }

  // The fake keeps only outer HTML; inner HTML is what lies between the first
  // ">" and the last "<".
  std::optional<std::string> ElementHtml(std::string_view id, bool outer) override {
    if (!hasDocument_) return std::nullopt;
    auto found = elements.find(std::string(id));
    if (found == elements.end()) return std::nullopt;
    if (outer) return found->second;
    const std::string& html = found->second;
    auto open = html.find('>');
    auto close = html.rfind('<');
    if (open == std::string::npos || close == std::string::npos || close <= open) return std::string();
    return html.substr(open + 1, close - open - 1);
  }
  bool SetElementHtml(std::string_view id, std::string_view html, bool outer) override {
    if (!hasDocument_) return false;
    auto found = elements.find(std::string(id));
    if (found == elements.end()) return false;
    if (outer) {
      found->second = html;
    } else {
      std::string& whole = found->second;
      auto open = whole.find('>');
      auto close = whole.rfind('<');
      if (open == std::string::npos || close == std::string::npos || close <= open) return false;
      whole = whole.substr(0, open + 1) + std::string(html) + whole.substr(close);
    }
    return true;
  }

  bool SetBodyHtml(std::string_view html, bool /*outer*/) override {
    if (!hasDocument_) return false;
    body = html;
    return true;
  }
  bool AppendBodyHtml(std::string_view html) override {
    if (!hasDocument_) return false;
    body += html;
    return true;
  }
  bool ReplaceScript(int index, std::string_view text) override {
    if (!hasDocument_ || index < 0) return false;
    if (scripts.size() <= static_cast<size_t>(index)) scripts.resize(static_cast<size_t>(index) + 1);
    scripts[static_cast<size_t>(index)] = text;
    return true;
  }

  std::optional<ScrollPosition> Scroll() override {
    if (!hasDocument_) return std::nullopt;
    return scroll;
  }
  bool SetScroll(ScrollPosition position) override {
    if (!hasDocument_) return false;
    scroll = position;
    return true;
  }
  bool HasFocus() override { return hasDocument_ && focused; }
  bool Focus() override {
    if (!hasDocument_) return false;
    focused = true;
    return true;
  }
  bool Print() override {
    if (!hasDocument_) return false;
    ++prints;
    return true;
  }

 private:
  BrowserPageEvents* events_ = nullptr;
  bool hasDocument_ = false;
};

}  // namespace lantern
