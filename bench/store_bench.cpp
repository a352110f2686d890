// The file-object store with objects of 5 KB: adding 300, reading one from
// stores of 30 and 300 objects, and purging 150 of 300. Counters show the
// file operations each step makes: a read is one index read and one object
// read whatever the store's size, and the purge is one write.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/chapter.h"
#include "document/element_kinds.h"
#include "document/file_object_store.h"
#include "crypto/scrambler.h"
#include "bench_files.h"
#include "platform/files.h"

namespace lantern {
namespace {

// Times the store's add, read, index read and purge on a chapter path in a temporary folder. Fill
// puts the objects in and hands back their numbers and checksums, which the reads and the purge's
// card need to name them. Where file operations are counted, CountingFiles is put in place by
// SetFiles after the filling, so that the filling's own operations stay out, and is taken out
// again before the counter goes out of scope. Adding and purging change the store, so they start
// each round with a new folder; the reads share one.
constexpr std::size_t kObjectSize = 5000;

// The number is also the seed, so objects differ from one another and come out the same in each
// run.
std::string Object(int seed) {
  std::mt19937 generator(static_cast<unsigned>(seed));
  std::string bytes(kObjectSize, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

struct Stored {
  std::int32_t number;
  std::uint32_t checksum;
};

std::vector<Stored> Fill(FileObjectStore& store, const std::string& chapter, int count) {
  std::vector<Stored> objects;
  for (int i = 0; i < count; ++i) {
    auto checksum = store.AddObject(chapter, i, ".jpg", Object(i), false);
    if (!checksum) throw std::runtime_error("add failed");
    objects.push_back({i, *checksum});
  }
  return objects;
}

void BM_StoreAdd300(benchmark::State& state) {
  FileObjectStore store;
  for (auto _ : state) {
    state.PauseTiming();
    BenchFolder folder;
    const std::string chapter = folder.File("Botany.tkb");
    state.ResumeTiming();
    // The time includes making the objects' bytes, as Fill calls Object for each add.
    Fill(store, chapter, 300);
  }
  state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_StoreAdd300)->Unit(benchmark::kMillisecond);

void BM_StoreReadOne(benchmark::State& state) {
  BenchFolder folder;
  const std::string chapter = folder.File("Botany.tkb");
  FileObjectStore store;
  const std::vector<Stored> objects = Fill(store, chapter, static_cast<int>(state.range(0)));
  Scrambler buffer;
  CountingFiles counting;
  SetFiles(&counting);
  std::size_t next = 0;
  for (auto _ : state) {
    // Goes round the objects in order, so the mean covers the whole store and not one position in
    // it.
    const Stored& object = objects[next++ % objects.size()];
    if (!store.ReadObject(buffer, chapter, ".jpg", object.checksum, object.number, false)) {
      state.SkipWithError("read failed");
      // Leaves the loop but not the function: SetFiles(nullptr) below must still run, as counting
      // is a local.
      break;
    }
    benchmark::DoNotOptimize(buffer.Text().data());
  }
  SetFiles(nullptr);
  // 1,000 rounds with 2,000 reads show as 2.
  state.counters["file_reads_per_object"] =
      benchmark::Counter(static_cast<double>(counting.reads) / static_cast<double>(state.iterations()));
  state.counters["store_bytes"] = static_cast<double>(*RealFiles().Size(FileObjectStore::StorePath(chapter)));
}
BENCHMARK(BM_StoreReadOne)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

// The index alone: what a read costs beyond its one object.
void BM_StoreReadIndex(benchmark::State& state) {
  BenchFolder folder;
  const std::string chapter = folder.File("Botany.tkb");
  FileObjectStore store;
  Fill(store, chapter, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(store.ReadIndex(chapter).text.size());
}
BENCHMARK(BM_StoreReadIndex)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

// The chapter's cards name every second object; the purge removes the other 150.
void BM_StorePurge150Of300(benchmark::State& state) {
  FileObjectStore store;
  long writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BenchFolder folder;
    const std::string chapterPath = folder.File("Botany.tkb");
    const std::vector<Stored> objects = Fill(store, chapterPath, 300);
    Chapter chapter(chapterPath);
    auto card = std::make_unique<Card>();
    card->number.assign(1, '1');  // GCC 12 warns falsely (-Wrestrict) on assigning a literal here
    card->elements.Append(std::make_unique<TextElement>(0, 20, 30, "Leaves"));
    // Objects 0, 2 and so on to 298 get an image on the card; the odd numbers stay unnamed. The
    // element numbers i + 1 run 1, 3 and so on to 299, clear of the textbox's 0.
    for (std::size_t i = 0; i < objects.size(); i += 2) {
      card->elements.Append(std::make_unique<ImageElement>(static_cast<std::int32_t>(i + 1), 0, 0, 0, 40, 40, ".jpg",
                                                           "Botany", std::to_string(objects[i].number),
                                                           objects[i].checksum));
    }
    chapter.AddCard(std::move(card));
    CountingFiles counting;
    SetFiles(&counting);
    state.ResumeTiming();
    if (!store.PurgeUnreferenced(chapter)) state.SkipWithError("purge failed");
    state.PauseTiming();
    SetFiles(nullptr);
    writes += counting.writes;
    // Object 299 is odd and must go, which leaves 298 as the highest.
    if (store.HighestNumber(chapterPath) != 298) state.SkipWithError("wrong objects left");
    // The next round begins with PauseTiming, which needs a running timer.
    state.ResumeTiming();
  }
  state.counters["writes_per_purge"] =
      benchmark::Counter(static_cast<double>(writes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StorePurge150Of300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lantern
