// Card commands on a card of 200 elements (80 textboxes, 60 connects, 60
// drawn lines and circles): from the command text to its answer, a fast
// message in the (fake) page or the whole card page written anew as text,
// with the undo history recording the card on every change. Writing the page
// file itself is the study window's part and not measured here. Commands
// that change the card's size run in pairs that undo each other (add and
// delete), so every iteration sees the same card; the pair is one figure.
// Target: each command under 5 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "cardview/card_commands.h"
#include "cardview/card_page_writer.h"
#include "cardview/command_queue.h"
#include "cardview/history.h"
#include "cardview/view_ctrl.h"
#include "document/card.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "platform/fake/fake_browser_page.h"
#include "platform/log.h"

namespace lantern {
namespace {

class QuietLog final : public LogSink {
 public:
  void Write(std::string_view) override {}
};

// Writes the card's page into a text, as the study window writes its file.
class TextPages final : public CardCommandHost {
 public:
  explicit TextPages(Card*& card) : card_(card), writer_(PageSettings{}) {}
  PageWriteResult WritePage(const CardPageRequest& request) override {
    CardPageRequest toText = request;
    toText.output = &page;
    toText.write = false;
    writer_.Write(*card_, toText);
    benchmark::DoNotOptimize(page.data());
    return {true, writer_.RemovedAfterFailure()};
  }
  std::string page;

 private:
  Card*& card_;
  CardPageWriter writer_;
};

struct Bench {
  Bench() : view(page, queue), host(card) {
    SetLogSink(&quiet);
    page.elements["FastMessageForProcess"] = "<div></div>";
    page.onClick["FastMessageForProcess"] = [](FakeBrowserPage& p) { p.title.clear(); };
    view.ShowPage("/home/tkc.htm");
    page.FinishLoading();
    chapter.SetPath("/nowhere/Bench.tkb");
    card = chapter.AddCard(std::make_unique<Card>());
    card->number = "1";
    // Groups of ten: four textboxes, three connects, three decorations.
    for (int group = 0; group < 20; ++group) {
      const int base = group * 10;
      for (int i = 0; i < 4; ++i) {
        card->elements.Append(std::make_unique<TextElement>(base + i, 40 + 330 * i, 30 + 90 * group,
                                                            "A \tb>question\t/b> about the cell", "50", "300"));
      }
      for (int i = 0; i < 3; ++i) card->elements.Append(std::make_unique<ConnectElement>(base + 4 + i, base + i, base + i + 1));
      auto line = std::make_unique<PolylineElement>(base + 7, base, 5, 55, "#000000", "2");
      line->AddStep("40", "0");
      line->AddStep("0", "10");
      card->elements.Append(std::move(line));
      card->elements.Append(std::make_unique<CircleElement>(base + 8, base + 1, 10, 10, "#ff0000", 1, 20, 20));
      card->elements.Append(std::make_unique<CircleElement>(base + 9, base + 2, 10, 10, "#00ff00", 1, 20, 20));
    }
    context = CommandContextFor(chapter, *card, view, queue, history, host);
    history.Snapshot(&chapter, *card);
  }
  ~Bench() { SetLogSink(nullptr); }
  void Run(const std::string& command) { commands.Run("CommandThinket" + command); }

  QuietLog quiet;
  FakeBrowserPage page;
  CommandQueue queue;
  ViewCtrl view;
  Chapter chapter;
  Card* card = nullptr;
  undo::History history;
  TextPages host;
  CardCommandContext context;
  CardCommands commands{context};
};

void BM_MoveTextbox(benchmark::State& state) {
  Bench b;
  int i = 0;
  for (auto _ : state) b.Run("MOVEELEMENTDRAGGED" + std::to_string(50 + (i++ % 2)) + "*40*90");
}
BENCHMARK(BM_MoveTextbox)->Unit(benchmark::kMillisecond);

void BM_ChangeEditedTextbox(benchmark::State& state) {
  Bench b;
  b.Run("STARTONSCREENEDITTEXT91");
  int i = 0;
  for (auto _ : state) b.Run("ONSCREENCHANGESUBJECTtext" + std::to_string(91 + (i++ % 2)) + "*30*40");
}
BENCHMARK(BM_ChangeEditedTextbox)->Unit(benchmark::kMillisecond);

void BM_AddConnectThenDoubleClickIt(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.Run("ADDCONNECT91*150");
    b.Run("DOUBLECLICKCONNECTconnect1_200");
  }
}
BENCHMARK(BM_AddConnectThenDoubleClickIt)->Unit(benchmark::kMillisecond);

void BM_AddTextboxThenDeleteIt(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.Run("ADDELEMENTtext100*2000*91");
    b.Run("DELETEELEMENT200");
  }
}
BENCHMARK(BM_AddTextboxThenDeleteIt)->Unit(benchmark::kMillisecond);

void BM_DrawLineThenUndo(benchmark::State& state) {
  Bench b;
  b.Run("STARTINGADDGRAPHIC91");
  for (auto _ : state) {
    b.page.title = "<S>91</S><Polyline><sX>400</sX><sY>900</sY><X>420</X><Y>910</Y><X>440</X><Y>900</Y></Polyline>";
    b.Run("FINISHEDPOLYLINE");
    b.Run("UNDO");
  }
}
BENCHMARK(BM_DrawLineThenUndo)->Unit(benchmark::kMillisecond);

void BM_UndoThenRedo(benchmark::State& state) {
  Bench b;
  b.Run("MOVEELEMENTDRAGGED60*40*90");
  for (auto _ : state) {
    b.Run("UNDO");
    b.Run("REDO");
  }
}
BENCHMARK(BM_UndoThenRedo)->Unit(benchmark::kMillisecond);

void BM_MoveSelection(benchmark::State& state) {
  Bench b;
  int i = 0;
  // A frame round the four textboxes of one group (997 to 1072 points high),
  // moved 15 points right and back again.
  for (auto _ : state) {
    const bool there = i++ % 2 == 1;
    b.Run(std::string("MOVESELECTION") + (there ? "0" : "15") + "*997*" + (there ? "20" : "0") + "*1330*1800*100");
  }
  if (b.history.Size() < 2) state.SkipWithError("nothing was selected");
}
BENCHMARK(BM_MoveSelection)->Unit(benchmark::kMillisecond);

void BM_SizeFeedback(benchmark::State& state) {
  Bench b;
  b.Run("STARTONSCREENEDITTEXT91");
  int i = 0;
  for (auto _ : state) b.Run("NEWSHAPESIZE<WS>200</WS><HS>40</HS><WT>" + std::to_string(300 + (i++ % 2) * 200) + "</WT><HT>20</HT>");
}
BENCHMARK(BM_SizeFeedback)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lantern
