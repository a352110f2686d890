// Fuzzes the requests that dialogs in the page send to the program
// (WebUi::Request, JSON from the page), while a dialog of each kind waits.
// The first byte chooses the kind (message, question, colour, open, save,
// folder chooser in a small folder tree); the rest is one request, sent with
// the waiting dialog's number when it names none. Properties: every reply is
// a JSON object with a boolean "ok"; the call returns (the dialog is
// cancelled after the request); a colour answered is "#RRGGBB" in upper
// case; a file answered to the open chooser exists, is a regular file and its
// name holds no NUL.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/fake/fake_event_loop.h"
#include "platform/fake/fake_ui.h"
#include "platform/web/web_ui.h"

namespace {

using lantern::web::PageOperation;

void Check(bool condition) {
  if (!condition) std::abort();
}

class Page final : public lantern::web::DialogChannel {
 public:
  bool Send(const PageOperation& operation) override {
    if (operation.name() == "dialog") onDialog(operation.args()["dialog"].get<int>());
    return true;
  }
  uint64_t Connection() const override { return 1; }
  std::function<void(int)> onDialog;
};

const std::string& Tree() {
  static const std::string tree = [] {
    char pattern[] = "/tmp/lantern-dialog-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    std::string root = pattern;
    ::mkdir((root + "/Chapters").c_str(), 0700);
    std::ofstream(root + "/Chapters/Botany.tkb") << "chapter";
    std::ofstream(root + "/notes.txt") << "notes";
    return root;
  }();
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lantern;
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string& tree = Tree();
  FakeEventLoop loop;
  FakeUi fallback;
  Page page;
  web::WebUi ui(page, loop, fallback, tree, tree + "/Chapters");
  page.onDialog = [&](int number) {
    loop.Post([&, number] {
      auto request = nlohmann::json::parse(body, nullptr, false);
      std::string text = body;
      if (request.is_object() && !request.contains("dialog")) {
        request["dialog"] = number;
        text = request.dump();
      }
      auto reply = nlohmann::json::parse(ui.Request(text), nullptr, false);
      Check(reply.is_object() && reply["ok"].is_boolean());
      ui.Request(nlohmann::json({{"dialog", number}, {"action", "cancel"}}).dump());
    });
  };
  const std::vector<FileFilter> filters = {{"Chapters", {".tkb"}}};
  switch (data[0] % 6) {
    case 0: ui.Message("Save?", "Quillstone", Buttons::YesNoCancel, Icon::Question); break;
    case 1: ui.AskText("Name", "", true); break;
    case 2: {
      auto colour = ui.ChooseColour("#000000");
      if (colour) {
        Check(colour->size() == 7 && (*colour)[0] == '#');
        for (char c : colour->substr(1)) Check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
      }
      break;
    }
    case 3: {
      auto file = ui.ChooseOpenFile("Open", tree, filters);
      struct stat info {};
      if (file) {
        Check(file->find('\0') == std::string::npos);
        Check(::lstat(file->c_str(), &info) == 0 && S_ISREG(info.st_mode));
      }
      break;
    }
    case 4: ui.ChooseSaveFile("Save", tree + "/Chapters/Botany.tkb", filters); break;
    case 5: ui.ChooseFolder("Folder", tree); break;
  }
  Check(!ui.Modal());
  return 0;
}
