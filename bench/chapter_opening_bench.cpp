// Opening the chapters of a working folder in the study window: 10 chapters
// of about 1.5 MB of chapter text each, 30,000 progress entries between
// them, loaded one chapter per tick behind the loading window, up to the
// "Next Test" button that says what is due. The counter "slowest_tick_ms" is
// the longest the window is busy in one tick (the page's clicks wait at most
// that long while chapters load).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "document/chapter.h"
#include "document/element_kinds.h"
#include "shell/settings.h"
#include "shell/study_window.h"
#include "study/progress_store.h"

namespace lantern {
namespace {

constexpr int kChapters = 10;
constexpr int kCards = 600;
constexpr int kConnects = 5;  // 3,000 entries a chapter
constexpr std::size_t kQuestionLength = 1730;

class QuietView final : public StudyView {
 public:
  class Window final : public ProgressWindow {
   public:
    void Step() override {}
    bool Cancelled() const override { return false; }
  };
  bool ShowCardPage(Card&, const CardPageRequest&) override { return true; }
  void ShowNoCardPage(bool) override {}
  bool SendTitleCommand(std::string_view) override { return true; }
  void OpenInBrowser(const std::string&) override {}
  std::unique_ptr<ProgressWindow> OpenProgress(const ProgressSpec&) override { return std::make_unique<Window>(); }
  void EndProgram() override {}
};

// The folder of chapters and the user's progress files, made once.
class Folder {
 public:
  Folder() {
    path = std::filesystem::temp_directory_path() / ("lantern-bench-opening-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    ProgressList list;
    for (int c = 0; c < kChapters; ++c) {
      Chapter chapter((path / ("Chapter" + std::to_string(c) + ".tkb")).string());
      for (int n = 1; n <= kCards; ++n) {
        auto card = std::make_unique<Card>();
        card->number = std::to_string(n);
        card->elements.Append(std::make_unique<TextElement>(
            0, 20, 20, "Question " + std::to_string(n) + " " + std::string(kQuestionLength, 'q')));
        for (int i = 1; i <= kConnects; ++i) {
          card->elements.Append(std::make_unique<TextElement>(2 * i - 1, 300, 40 * i, "Answer"));
          card->elements.Append(std::make_unique<ConnectElement>(2 * i, 0, 2 * i - 1));
          list.Append({chapter.Path(), card->number, 2 * i, 10 + n, 1000000000 + n * 60 + i, false});
        }
        chapter.AddCard(std::move(card));
      }
      textLength = chapter.TextLength();
      chapter.Save();
    }
    ProgressStore(path.string() + "/", "bench").SaveProgress(list);
    entries = list.Size();
  }
  ~Folder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::filesystem::path path;
  std::size_t textLength = 0;
  std::size_t entries = 0;
};

void BM_OpenTenChaptersUpToNextTest(benchmark::State& state) {
  Folder folder;
  double slowestTick = 0;
  std::size_t opened = 0;
  for (auto _ : state) {
    Settings settings;
    settings.WorkingDirectory = folder.path.string() + "/";
    settings.ViewedTutorialChapterTF = true;
    QuietView view;
    ProgressStore store(folder.path.string() + "/", "bench");
    StudyWindow window(settings, "", view, &store);
    window.Run("OpenAllChapters");
    while (window.Loading()) {
      const auto start = std::chrono::steady_clock::now();
      window.Tick();
      slowestTick = std::max(
          slowestTick, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    benchmark::DoNotOptimize(window.NextTestCaption());
    opened = window.Chapters().size();
    state.PauseTiming();
    window.CloseAllChapters(true);  // part of the window's end, not of opening
    state.ResumeTiming();
  }
  state.counters["chapters"] = static_cast<double>(opened);
  state.counters["chapter_text_bytes"] = static_cast<double>(folder.textLength);
  state.counters["progress_entries"] = static_cast<double>(folder.entries);
  state.counters["slowest_tick_ms"] = slowestTick;
}
BENCHMARK(BM_OpenTenChaptersUpToNextTest)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace lantern
