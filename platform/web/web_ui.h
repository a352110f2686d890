// WebUi: the Ui drawn as dialogs in the browser page.
//
// Every question is a modal overlay of the shell page (web/dialogs.js). The
// call stays synchronous for the core: the dialog is sent to the page as the
// channel operation "dialog", and while the person has not answered, the
// user-interface thread keeps running its event loop (page events, timers)
// until the page's answer arrives as a dialog request. Meanwhile the page's
// navigations are refused (WebBrowserPage asks Modal()). There is no
// time-out; when the page goes away (its connection ends or another page
// takes its place) or the program is asked to end, the dialog answers as
// cancelled (Cancel, No, no value) and the loss is logged.
//
// The choosers browse the folders of this computer through a FileChooser: the
// page asks for listings and submits picks, and the program answers with what
// it found or a message for the person. The progress window is modeless: its
// updates are sent as they come and its Cancel is remembered for the owner.
//
// Before a page is connected, every call goes to the fallback Ui (the
// console). Answers typed by the person are never logged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/event_loop.h"
#include "platform/file_chooser.h"
#include "platform/ui.h"
#include "platform/web/channel_message.h"
#include "platform/web/web_browser_page.h"

namespace lantern::web {

class WebServer;

// What WebUi needs of the page: sending it an operation, and knowing which
// connection the page is on.
class DialogChannel {
 public:
  virtual ~DialogChannel() = default;
  // Sends the operation; true when the page took it.
  virtual bool Send(const PageOperation& operation) = 0;
  // A number for the page's present connection, 0 when there is none.
  virtual uint64_t Connection() const = 0;
};

// The channel of the loopback server.
class ServerDialogChannel final : public DialogChannel {
 public:
  explicit ServerDialogChannel(WebServer& server) : server_(server) {}
  bool Send(const PageOperation& operation) override;
  uint64_t Connection() const override;

 private:
  WebServer& server_;
};

class WebProgress;

class WebUi final : public Ui, public PageDialogs {
 public:
  // home and working: where the choosers offer to start.
  WebUi(DialogChannel& channel, EventLoop& loop, Ui& fallback, std::string home, std::string working);
  ~WebUi() override;
  WebUi(const WebUi&) = delete;
  WebUi& operator=(const WebUi&) = delete;

  Answer Message(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) override;
  std::optional<std::string> AskText(std::string_view prompt, std::string_view initial, bool masked) override;
  std::optional<std::string> ChooseColour(std::string_view initial) override;
  bool AskForm(std::string_view title, std::vector<FormField>& fields) override;
  std::optional<std::string> ChooseOpenFile(std::string_view title, std::string_view folder,
                                            const std::vector<FileFilter>& filters) override;
  std::optional<std::string> ChooseSaveFile(std::string_view title, std::string_view suggestedPath,
                                            const std::vector<FileFilter>& filters) override;
  std::optional<std::string> ChooseFolder(std::string_view title, std::string_view folder) override;
  std::optional<std::vector<std::string>> ChooseOpenFiles(std::string_view title, std::string_view folder,
                                                          const std::vector<FileFilter>& filters) override;
  std::unique_ptr<ProgressWindow> OpenProgress(const ProgressSpec& spec) override;

  // PageDialogs.
  bool Modal() const override { return !dialogs_.empty(); }
  std::string Request(std::string_view json) override;

  // The folders of the files and folders chosen so far, newest first.
  const std::vector<std::string>& RecentFolders() const { return recent_; }

 private:
  friend class WebProgress;
  struct Dialog {
    std::string kind;
    Buttons buttons = Buttons::Ok;
    std::unique_ptr<FileChooser> chooser;
    bool several = false;  // the open chooser takes several files
    std::optional<nlohmann::json> answer;  // {"button": ...} or {"value": ...}; null when cancelled
  };

  bool PageThere() const { return channel_.Connection() != 0; }
  // Shows the dialog (operation "dialog" with its number added) and runs the
  // event loop until it is answered; no value when it was cancelled or lost.
  std::optional<nlohmann::json> Run(PageOperation operation, Dialog dialog);
  // The chooser's answer: {"value": path}, or {"values": [paths]} when
  // several files may be picked; no value when cancelled.
  std::optional<nlohmann::json> Choose(ChooserMode mode, std::string_view title, std::string folder,
                                       std::string name, const std::vector<FileFilter>& filters, bool several = false);
  nlohmann::json ChooserRequest(Dialog& dialog, const nlohmann::json& request);
  void Remember(const std::string& folder);

  DialogChannel& channel_;
  EventLoop& loop_;
  Ui& fallback_;
  std::string home_;
  std::string working_;
  std::vector<std::string> recent_;
  uint64_t nextNumber_ = 1;
  std::map<uint64_t, Dialog*> dialogs_;        // waiting for the person
  std::map<uint64_t, WebProgress*> progress_;  // open progress windows
};

}  // namespace lantern::web
