// Opening and saving chapters: a chapter of 2,000 cards is a 1.9 MB chapter
// file, the largest kind users keep. Times must grow linearly with the size
// (500, 1,000 and 2,000 cards). A chapter may also put many elements on one
// card: reading and checking one of 30,000 elements must stay linear too.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "document/chapter.h"
#include "document/element_kinds.h"

namespace lantern {
namespace {

std::string Words(std::mt19937& generator, int count) {
  static const char* const kWords[] = {"planet", "orbit", "Sun", "moon", "ring", "gas", "rock", "ice",
                                       "giant", "comet", "dust", "storm", "year", "day", "light", "core"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += kWords[generator() % 16];
    text += std::to_string(generator() % 1000);
  }
  return text;
}

// A folder with a chapter of `cards` cards of about 1,000 plain bytes each.
class BenchChapter {
 public:
  explicit BenchChapter(int cards) {
    folder_ = std::filesystem::temp_directory_path() / ("lantern-bench-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(cards));
    std::filesystem::create_directories(folder_);
    path = (folder_ / "Bench.tkb").string();
    Chapter chapter(path);
    std::mt19937 generator(static_cast<unsigned>(cards));
    for (int n = 1; n <= cards; ++n) {
      auto card = std::make_unique<Card>();
      card->number = std::to_string(n);
      card->elements.Append(std::make_unique<TextElement>(0, 20, 20, "\tB>" + Words(generator, 8) + "?\t/B>", "40"));
      card->elements.Append(std::make_unique<TextElement>(1, 380, 120, Words(generator, 50)));
      card->elements.Append(std::make_unique<ConnectElement>(2, 0, 1, "#336699", "2"));
      card->elements.Append(std::make_unique<CircleElement>(3, 1, 10, 10, "#FF0000", 2, 40, 30, "#FFFF00"));
      chapter.AddCard(std::move(card));
    }
    chapter.Save();
    size = std::filesystem::file_size(path);
  }
  ~BenchChapter() {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }

  std::string path;
  std::uintmax_t size = 0;

 private:
  std::filesystem::path folder_;
};

void BM_ChapterOpen(benchmark::State& state) {
  BenchChapter bench(static_cast<int>(state.range(0)));
  Chapter chapter;
  for (auto _ : state) {
    if (!chapter.Open(bench.path, false)) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(chapter.cards.Size());
  }
  state.counters["file_bytes"] = static_cast<double>(bench.size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.size));
}

void BM_ChapterParse(benchmark::State& state) {
  BenchChapter bench(static_cast<int>(state.range(0)));
  const std::string text = ReadChapterFile(ChapterScrambler(), bench.path).text;
  Chapter chapter(bench.path);
  for (auto _ : state) {
    if (!chapter.Parse(text)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(chapter.cards.Size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ChapterSave(benchmark::State& state) {
  BenchChapter bench(static_cast<int>(state.range(0)));
  Chapter chapter;
  chapter.Open(bench.path, false);
  for (auto _ : state) {
    if (!chapter.Save()) state.SkipWithError("save failed");
  }
  state.counters["file_bytes"] = static_cast<double>(bench.size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.size));
}

// The text of a chapter whose one card holds `textboxes` textboxes joined in
// a chain by connects, with a circle on every second textbox: 2.5 elements
// for each textbox. The connects and circles stand before all textboxes but
// the first, so every textbox they name lies far down the list. (Such a card
// is too large for a chapter file when the program writes it: the benchmark
// reads the text, as the chapter check does with a plain chapter file.)
std::string CrowdedChapterText(int textboxes) {
  Chapter chapter("/nonexistent/Crowded.tkb");
  auto card = std::make_unique<Card>();
  card->number = "1";
  auto textbox = [](int i) {
    return std::make_unique<TextElement>(i, 20 + i % 40 * 12, 20 + i / 40 * 12, "box " + std::to_string(i));
  };
  card->elements.Append(textbox(0));
  std::int32_t number = textboxes;
  for (int i = 0; i < textboxes; ++i) {
    card->elements.Append(std::make_unique<ConnectElement>(number++, i, (i + 1) % textboxes, "#336699", "2"));
  }
  for (int i = 0; i < textboxes; i += 2) {
    card->elements.Append(std::make_unique<CircleElement>(number++, i, 4, 4, "#FF0000", 2, 20, 10, "same"));
  }
  for (int i = 1; i < textboxes; ++i) card->elements.Append(textbox(i));
  std::string text = chapter.Header();
  card->AppendRecord(text);
  return text;
}

// Reading that chapter and checking that every element is attached, as the
// chapter check does.
void BM_CrowdedCardReadAndCheck(benchmark::State& state) {
  const std::string text = CrowdedChapterText(static_cast<int>(state.range(0)));
  Chapter chapter("/nonexistent/Crowded.tkb");
  for (auto _ : state) {
    if (!chapter.Parse(text)) state.SkipWithError("parse failed");
    std::size_t attached = 0;
    for (const Card& card : chapter.cards) {
      const TextboxIndex textboxes(card.elements);
      for (const CardElement& element : card.elements) attached += element.IsAttached(textboxes) ? 1 : 0;
    }
    if (attached != static_cast<std::size_t>(state.range(0)) * 5 / 2) state.SkipWithError("not all attached");
  }
  state.counters["elements"] = static_cast<double>(state.range(0) * 5 / 2);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ChapterOpen)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChapterParse)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChapterSave)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
// 3,000, 6,000 and 12,000 textboxes: 7,500, 15,000 and 30,000 elements.
BENCHMARK(BM_CrowdedCardReadAndCheck)->Arg(3000)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lantern
