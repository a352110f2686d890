// The schedule at the size of a keen learner: 20 open chapters of 1,000
// cards with 5 connects each, 100,000 progress entries.
//   FindNextDue over all of them (after each card shown and each "Next Test")
//   SyncCard of a card with 50 connects among them (each card shown)
//   saving and loading the 20 progress files of 5,000 entries each
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/chapter.h"
#include "document/element_kinds.h"
#include "platform/fake/fake_clock.h"
#include "shell/settings.h"
#include "study/progress_store.h"
#include "study/test_scheduler.h"

namespace lantern {
namespace {

constexpr int kChapters = 20;
constexpr int kCards = 1000;
constexpr int kConnects = 5;

Card* AddCard(Chapter& chapter, int number, int connects) {
  auto card = std::make_unique<Card>();
  card->number = std::to_string(number);
  card->elements.Append(std::make_unique<TextElement>(0, 20, 20, "Question " + std::to_string(number)));
  for (int i = 1; i <= connects; ++i) {
    card->elements.Append(std::make_unique<TextElement>(2 * i - 1, 300, 40 * i, "Answer"));
    card->elements.Append(std::make_unique<ConnectElement>(2 * i, 0, 2 * i - 1));
  }
  return chapter.AddCard(std::move(card));
}

// 20 chapters in a temporary folder, every connect with an entry whose due
// time lies within a day either side of now, weightings 20 to 80.
class Study {
 public:
  Study() : scheduler(list, settings) {
    previousClock_ = SetClock(&clock);
    folder = std::filesystem::temp_directory_path() / ("lantern-bench-progress-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::mt19937 random(42);
    // The chapters open first; their progress files are read after them.
    for (int c = 0; c < kChapters; ++c) {
      auto chapter = std::make_unique<Chapter>((folder / ("Chapter" + std::to_string(c) + ".tkb")).string());
      for (int n = 1; n <= kCards; ++n) {
        Card* card = AddCard(*chapter, n, kConnects);
        for (CardElement& element : card->elements) {
          if (element.Kind() != ElementKind::Connect) continue;
          static_cast<ConnectElement&>(element).significance = 20 * static_cast<int>(1 + random() % 4);
        }
      }
      scheduler.openChapters.push_back(chapter.get());
      chapters.push_back(std::move(chapter));
    }
    for (const auto& chapter : chapters) {
      for (const Card& card : chapter->cards) {
        for (const CardElement& element : card.elements) {
          if (element.Kind() != ElementKind::Connect) continue;
          list.Append({chapter->Path(), card.number, element.number, 10 + static_cast<std::int64_t>(random() % 5000),
                       clock.Now() - 86400 + static_cast<std::int64_t>(random() % 172800), false});
        }
      }
    }
    // The 50-connect card of the SyncCard benchmark, shown once already.
    bigCard = AddCard(*chapters[7], kCards + 1, 50);
    scheduler.ShowCard(*chapters[7], *bigCard, false);
  }
  ~Study() {
    SetClock(previousClock_);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  FakeClock clock;
  Settings settings;
  ProgressList list;
  TestScheduler scheduler;
  std::vector<std::unique_ptr<Chapter>> chapters;
  Card* bigCard = nullptr;
  std::filesystem::path folder;

 private:
  Clock* previousClock_ = nullptr;
};

void BM_FindNextDue(benchmark::State& state) {
  Study study;
  for (auto _ : state) benchmark::DoNotOptimize(study.scheduler.FindNextDue());
  state.counters["entries"] = static_cast<double>(study.list.Size());
}
BENCHMARK(BM_FindNextDue)->Unit(benchmark::kMillisecond);

// The first call after the cards changed: every card of the 20 chapters walked again.
void BM_FindNextDueAfterCardsChanged(benchmark::State& state) {
  Study study;
  for (auto _ : state) {
    study.scheduler.CardsChanged();
    benchmark::DoNotOptimize(study.scheduler.FindNextDue());
  }
}
BENCHMARK(BM_FindNextDueAfterCardsChanged)->Unit(benchmark::kMillisecond);

void BM_SyncCardOf50Connects(benchmark::State& state) {
  Study study;
  for (auto _ : state) study.scheduler.SyncCard(*study.chapters[7], *study.bigCard, false, false);
  state.counters["entries"] = static_cast<double>(study.list.Size());
}
BENCHMARK(BM_SyncCardOf50Connects)->Unit(benchmark::kMicrosecond);

// The 20 chapters with 5,000 entries each, and a store that has saved them once.
class SavedStudy : public Study {
 public:
  SavedStudy() : store(folder.string() + "/", "bench") {
    list.RemoveChapter(chapters[7]->Path());  // back to 5,000 entries in each chapter
    for (int n = 1; n <= kCards; ++n) {
      for (int connect = 2; connect <= 2 * kConnects; connect += 2) {
        list.Append({chapters[7]->Path(), std::to_string(n), connect, 10, clock.Now(), false});
      }
    }
    for (const auto& chapter : chapters) paths.push_back(chapter->Path());
    store.SaveProgress(list);
  }
  ProgressStore store;
  std::vector<std::string> paths;
};

void BM_Save20ProgressFiles(benchmark::State& state) {
  SavedStudy study;
  for (auto _ : state) {
    if (!study.store.SaveProgress(study.list).written) state.SkipWithError("save failed");
  }
  state.counters["entries"] = static_cast<double>(study.list.Size());
}
BENCHMARK(BM_Save20ProgressFiles)->Unit(benchmark::kMillisecond);

void BM_Load20ProgressFiles(benchmark::State& state) {
  SavedStudy study;
  std::size_t loaded = 0;
  for (auto _ : state) {
    ProgressList list;
    study.store.LoadProgress(study.paths, list);
    loaded = list.Size();
  }
  state.counters["entries"] = static_cast<double>(loaded);
}
BENCHMARK(BM_Load20ProgressFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lantern
