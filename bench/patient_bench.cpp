// A patient record of 300 problems with 20 entries each and 1,000 pages:
// loading its history from the practice copy and a patient's store (every
// item read twice and merged), and the background, history and overview
// saves. Counters show the calls that reach the file system through Files
// (reads, writes, existence probes) per operation: on a network folder they
// are what costs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_files.h"
#include "crypto/scrambler.h"
#include "document/time_stamp.h"
#include "patient/patient_record.h"

namespace lantern {
namespace {

constexpr int kProblems = 300;
constexpr int kEntries = 20;
constexpr int kPages = 1000;

std::string Stamp(int minutes) { return TimeStamp::FromTime(1077100000 + 60LL * minutes); }

// A practice with one patient, whose store holds the same history with one
// more entry on every tenth problem (so the merge keeps the longer copy
// without asking).
struct Practice {
  Practice() {
    std::filesystem::create_directories(folder.File("data"));
    std::filesystem::create_directories(folder.File("home"));
    std::filesystem::create_directories(folder.File("store/Tessar disk1"));
    setup.dataRoot = folder.File("data") + "/";
    setup.programFolder = folder.File("home") + "/";
    setup.practicePassword = "practice-secret";
    setup.computerName = "Reception";
    MobileStore store;
    store.root = folder.File("store") + "/";
    store.inUse = store.firstDisk = true;
    setup.stores.push_back(store);
    record.background.lastName = "Lee";
    record.background.firstName = "Ann";
    record.background.dateOfBirth = "197509060000";
    record.background.address = "1 Hill Street, Springfield";
    record.background.emergencyDetails = "Penicillin allergy";
    record.patientPassword = "ann-secret";
    for (int p = 0; p < kProblems; ++p) {
      HistoryItem item;
      for (int e = 0; e < kEntries; ++e) {
        item.Change("Problem " + std::to_string(p) + (e % 5 == 4 ? " revised" : ""),
                    "Seen and examined, plan number " + std::to_string(e) + " of the care of this problem",
                    Stamp(p * kEntries + e), "Hill Street Clinic");
      }
      record.history.problems.push_back(item);
    }
    for (int n = 0; n < kPages; ++n) {
      PatientPage page;
      page.number = 27682 + n * 31;
      page.created = Stamp(n * 7);
      page.description = "Report " + std::to_string(n);
      page.specialty = "General Practice";
      page.subject = "Text/Opinion";
      page.extension = ".txt";
      page.enteredBy = "Hill Street Clinic";
      page.priority = n % 3;
      record.history.pages.push_back(page);
    }
    record.overview.doctors = {"D12", "D7"};
    record.overview.presentingComplaint = "chest pain";
    record.overview.triageCategory = "2";
    if (!record.SaveBackgroundEverywhere(true) || !record.SaveHistory()) throw std::runtime_error("set-up failed");
    // The store's copy goes one entry further on every tenth problem.
    History onStore = record.history;
    for (int p = 0; p < kProblems; p += 10) {
      onStore.problems[p].Change("Problem " + std::to_string(p), "seen again", Stamp(999999), "Ward 4");
    }
    Scrambler& scrambler = PatientScrambler();
    scrambler.Clear();
    scrambler.AppendText("<VERSION>2.0</VERSION>" + HistoryText(onStore));
    scrambler.Encode(record.patientPassword);
    if (scrambler.SaveFile(PatientRecord::StorePath(setup.stores[0], "phx")) != Scrambler::kWritten) {
      throw std::runtime_error("set-up failed");
    }
  }

  BenchFolder folder;
  PatientSetup setup;
  PatientRecord record{setup};
};

void Count(benchmark::State& state, const CountingFiles& counting) {
  const double runs = static_cast<double>(state.iterations());
  state.counters["reads"] = benchmark::Counter(static_cast<double>(counting.reads) / runs);
  state.counters["writes"] = benchmark::Counter(static_cast<double>(counting.writes) / runs);
  state.counters["probes"] = benchmark::Counter(static_cast<double>(counting.probes) / runs);
}

// Runs one operation of the record over and over, counting its file calls.
template <typename Operation>
void RunCounted(benchmark::State& state, Practice& practice, Operation operation) {
  CountingFiles counting;
  SetFiles(&counting);
  for (auto _ : state) {
    if (!operation(practice.record)) {
      state.SkipWithError("the operation failed");
      break;
    }
  }
  SetFiles(nullptr);
  Count(state, counting);
}

void BM_PatientLoadHistoryMerged(benchmark::State& state) {
  Practice practice;
  RunCounted(state, practice, [](PatientRecord& record) {
    return record.LoadHistory(false) && record.history.problems.size() == kProblems &&
           record.history.pages.size() == kPages;
  });
}
BENCHMARK(BM_PatientLoadHistoryMerged)->Unit(benchmark::kMillisecond);

// The history text alone, without files or the scrambler.
void BM_PatientReadHistoryText(benchmark::State& state) {
  Practice practice;
  const std::string text = HistoryText(practice.record.history);
  for (auto _ : state) {
    History history;
    ReadHistoryText(text, history);
    benchmark::DoNotOptimize(history.problems.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_PatientReadHistoryText)->Unit(benchmark::kMillisecond);

// Arg 0: the practice copy only; 1: and the patient's store.
void BM_PatientSaveHistory(benchmark::State& state) {
  Practice practice;
  if (state.range(0) == 0) practice.record.patientPassword.clear();
  RunCounted(state, practice, [](PatientRecord& record) { return record.SaveHistory(); });
}
BENCHMARK(BM_PatientSaveHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PatientSaveBackground(benchmark::State& state) {
  Practice practice;
  RunCounted(state, practice, [&](PatientRecord& record) {
    return record.SaveBackground(practice.setup.practicePassword, "", false, false);
  });
}
BENCHMARK(BM_PatientSaveBackground)->Unit(benchmark::kMillisecond);

void BM_PatientSaveOverview(benchmark::State& state) {
  Practice practice;
  RunCounted(state, practice, [](PatientRecord& record) { return record.SaveOverview(); });
}
BENCHMARK(BM_PatientSaveOverview)->Unit(benchmark::kMillisecond);

// Taking and freeing the marker, as opening and closing a record do.
void BM_PatientLogOnSignOff(benchmark::State& state) {
  Practice practice;
  RunCounted(state, practice, [](PatientRecord& record) { return record.LogOn(false, false) && record.SignOff(); });
}
BENCHMARK(BM_PatientLogOnSignOff)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lantern
