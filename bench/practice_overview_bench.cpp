// The practice overview of a practice of N patients, of whom 20 changed on
// another computer since this one last loaded it: the load reads "povf.oxl"
// and re-reads only the changed patients' overview data. Counter: the
// patient files read per load.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_files.h"
#include "crypto/scrambler.h"
#include "patient/practice_overview.h"

namespace lantern {
namespace {

constexpr int kChanged = 20;

struct Practice {
  explicit Practice(int patients) {
    std::filesystem::create_directories(folder.File("data"));
    setup.dataRoot = folder.File("data") + "/";
    setup.programFolder = folder.File("data") + "/";
    setup.practicePassword = "practice-secret";
    PracticeOverview writer(setup);
    writer.CreateFile();
    for (int i = 0; i < patients; ++i) {
      PatientRecord record(setup);
      record.background.lastName = "Patient" + std::to_string(i);
      record.background.firstName = "Ann";
      record.background.dateOfBirth = "197509060000";
      record.background.address = "1 Hill Street, Springfield";
      record.overview.presentingComplaint = "cough";
      record.SaveBackground(setup.practicePassword, "", false, false);
      record.SaveOverview();
      entries.push_back({record.DirectoryName(), 1000, 1000});
    }
    Write(entries);
  }
  // What the other computer does: the overview file with new times for the
  // changed patients.
  void Write(const std::vector<OverviewEntry>& list) {
    Scrambler& scrambler = PatientScrambler();
    scrambler.Clear();
    scrambler.AppendText(PracticeOverviewText(list, "2.0"));
    scrambler.Encode(setup.practicePassword);
    scrambler.SaveFile(setup.dataRoot + "povf.oxl");
  }

  BenchFolder folder;
  PatientSetup setup;
  std::vector<OverviewEntry> entries;
};

void BM_PracticeOverviewReload(benchmark::State& state) {
  Practice practice(static_cast<int>(state.range(0)));
  PracticeOverview reader(practice.setup);
  reader.Load(false, true);
  if (reader.Records().size() != practice.entries.size()) state.SkipWithError("practice not loaded");
  std::int64_t round = 0;
  int filesRead = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    for (int c = 0; c < kChanged; ++c) {
      const std::size_t at = (static_cast<std::size_t>(round) * 97 + static_cast<std::size_t>(c) * 101) %
                             practice.entries.size();
      practice.entries[at].povdTime += 1;
    }
    practice.Write(practice.entries);
    state.ResumeTiming();
    if (!reader.Load(false, false)) state.SkipWithError("load failed");
    filesRead = reader.filesReadByLastLoad;
  }
  state.counters["files_read"] = filesRead;
}
BENCHMARK(BM_PracticeOverviewReload)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lantern
