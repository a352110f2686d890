// Fuzzes the card commands as the page sends them: the first line of the
// input is the page's title (drawing data), every further line a command
// text run by the processor on a small card. After every command the card
// must still be sound: its first element a textbox, every connect and
// decoration attached to a textbox of the card, and its record readable
// again. The word found must begin the command.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "cardview/card_commands.h"
#include "cardview/command_queue.h"
#include "cardview/history.h"
#include "cardview/view_ctrl.h"
#include "document/card.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "platform/fake/fake_browser_page.h"
#include "platform/fake/fake_shell.h"
#include "platform/log.h"

namespace {

using namespace lantern;

void Check(bool condition) {
  if (!condition) std::abort();
}

class QuietLog final : public LogSink {
 public:
  void Write(std::string_view) override {}
};

class NoPages final : public CardCommandHost {
 public:
  PageWriteResult WritePage(const CardPageRequest&) override { return {true, 0}; }
};

void Fill(Card& card) {
  card.elements.Append(std::make_unique<TextElement>(0, 20, 20, "Question", "40", "300"));
  card.elements.Append(std::make_unique<TextElement>(1, 20, 120, "Leaf", "40", "300"));
  card.elements.Append(std::make_unique<TextElement>(2, 400, 120, "Root", "", "200"));
  card.elements.Append(std::make_unique<ConnectElement>(3, 0, 1));
  auto line = std::make_unique<PolylineElement>(4, 1, 5, 50, "#000000", "2");
  line->AddStep("10", "0");
  card.elements.Append(std::move(line));
  card.elements.Append(std::make_unique<CircleElement>(5, 2, 10, 10, "#000000", 1, 20, 20));
  card.elements.Append(std::make_unique<LinkElement>(6, 2, 200, "file:///nowhere/a.exe", -1, "a"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietLog quiet;
  static FakeShell shell;
  SetLogSink(&quiet);
  SetShell(&shell);
  std::string_view input(reinterpret_cast<const char*>(data), size);

  FakeBrowserPage page;
  page.elements["FastMessageForProcess"] = "<div></div>";
  page.elements["textdiv1"] = "<div>typed <b>text</b></div>";
  page.onClick["FastMessageForProcess"] = [](FakeBrowserPage& p) { p.title.clear(); };
  CommandQueue queue;
  ViewCtrl view(page, queue);
  view.ShowPage("/home/tkc.htm");
  page.FinishLoading();
  Chapter chapter("/nowhere/Fuzz.tkb");
  Card* card = chapter.AddCard(std::make_unique<Card>());
  card->number = "1";
  Fill(*card);
  undo::History history;
  NoPages host;
  CardCommandContext context = CommandContextFor(chapter, *card, view, queue, history, host);
  CardCommands commands(context);

  std::size_t end = input.find('\n');
  page.title = std::string(input.substr(0, end));
  int runs = 0;
  while (end != std::string_view::npos && runs++ < 32) {
    const std::size_t start = end + 1;
    end = input.find('\n', start);
    const std::string_view command = input.substr(start, end == std::string_view::npos ? end : end - start);
    std::string_view args;
    const std::string_view word = MatchCommandWord(command, &args);
    Check(command.starts_with(word) && word.size() + args.size() == command.size());
    commands.Run(command);
    // Commands that queue others see them run too, as on the window's timer.
    for (int queued = 0; queued < 4 && commands.RunQueued(); ++queued) {
    }
    Check(card->elements.Head() != nullptr && card->elements.Head()->IsText());
    for (const CardElement& element : card->elements) Check(element.IsAttached(card->elements));
    Card again;
    Check(again.ReadRecord(card->WriteRecord(true), ChapterContext{}));
    Check(again.elements.Size() == card->elements.Size());
  }
  SetShell(nullptr);
  SetLogSink(nullptr);
  return 0;
}
