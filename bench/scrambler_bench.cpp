// The scrambler's speed on a chapter-sized buffer (1.9 MB), beside memcpy of
// the same size on the same machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/block_cipher.h"
#include "crypto/key_material.h"
#include "crypto/scrambler.h"

namespace lantern {
namespace {

// Times encoding, decoding, key set-up and, as a yardstick, a plain memory copy. The Encode and
// Decode helpers take plain text made before the loop and reuse one Scrambler, which is cleared
// and refilled in each round. Decode first gets its input from EncodedForm, outside the measured
// loop. Throughput is counted in plain bytes, so the figures of both directions and of memcpy can
// be compared.
constexpr std::size_t kSize = 1900000;
constexpr const char* kPassword = "a chapter password";

std::string RandomData() {
  std::mt19937 generator(1);
  std::string data(kSize, '\0');
  for (auto& byte : data) byte = static_cast<char>(generator());
  return data;
}

// Runs of 1 to 200 equal bytes, as long stretches of markup and blanks give.
std::string RunHeavyData() {
  std::mt19937 generator(2);
  std::string data;
  // The last run is cut to what is still missing, so the size is exactly kSize: with 50 bytes to
  // go and a run of 120 drawn, 50 are appended.
  while (data.size() < kSize) data.append(std::min<std::size_t>(generator() % 200 + 1, kSize - data.size()),
                                          static_cast<char>('a' + generator() % 26));
  return data;
}

// Fixes two outside inputs of the scrambler, the time and the random source. The generator lives
// inside the lambda and moves on with each call, hence mutable: a whole run can be repeated, while
// successive draws within it differ.
void MakeRepeatable(Scrambler& scrambler) {
  scrambler.timeSeed = [] { return 1234; };
  scrambler.random = [generator = std::minstd_rand(5)]() mutable { return static_cast<std::uint32_t>(generator()); };
}

// The encoded form, made stage by stage: 1.9 MB of random data encodes to more
// than a file may hold, which Encode refuses, but Decode still takes it.
std::string EncodedForm(const std::string& plain) {
  Scrambler scrambler;
  MakeRepeatable(scrambler);
  scrambler.AppendText(plain);
  std::string padded = Scrambler::PaddedPassword(kPassword);
  // Each stage works on what the one before left in the scrambler, and || stops at the first that
  // fails; an empty string then reports the failure.
  if (!scrambler.Bloat(padded) || !scrambler.Pack() || scrambler.Encrypt(padded) != 1 ||
      !scrambler.BlockScramble(padded)) {
    return {};
  }
  return std::string(scrambler.Text());
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<char> from(kSize, 'x');
  std::vector<char> to(kSize);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kSize);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Memcpy);

void Encode(benchmark::State& state, const std::string& plain) {
  Scrambler scrambler;
  MakeRepeatable(scrambler);
  bool encoded = false;
  for (auto _ : state) {
    // AppendText adds to what is there, which after the first round is the last encoding; without
    // Clear the input would grow.
    scrambler.Clear();
    scrambler.AppendText(plain);
    encoded = scrambler.Encode(kPassword);
    benchmark::DoNotOptimize(scrambler.Text().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
  // A refusal is a result here and not an error: accepted then shows 0.
  state.counters["accepted"] = encoded;
  state.counters["encoded_bytes"] = static_cast<double>(scrambler.Length());
}

void Decode(benchmark::State& state, const std::string& plain) {
  std::string encoded = EncodedForm(plain);
  Scrambler scrambler;
  bool decoded = false;
  for (auto _ : state) {
    scrambler.Clear();
    scrambler.AppendText(encoded);
    decoded = scrambler.Decode(kPassword);
    benchmark::DoNotOptimize(scrambler.Text().data());
  }
  // Checked once after the loop, on the last round's text, so the comparison costs no measured
  // time.
  if (!decoded || scrambler.Text() != plain) state.SkipWithError("decoding did not give back the data");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
  state.counters["encoded_bytes"] = static_cast<double>(encoded.size());
}

void BM_EncodeRandom(benchmark::State& state) { Encode(state, RandomData()); }
void BM_EncodeRunHeavy(benchmark::State& state) { Encode(state, RunHeavyData()); }
void BM_DecodeRandom(benchmark::State& state) { Decode(state, RandomData()); }
void BM_DecodeRunHeavy(benchmark::State& state) { Decode(state, RunHeavyData()); }
BENCHMARK(BM_EncodeRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRunHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRunHeavy)->Unit(benchmark::kMillisecond);

// Decode time against size, to see that it grows linearly.
void BM_DecodeRandomBySize(benchmark::State& state) {
  std::string plain = RandomData().substr(0, static_cast<std::size_t>(state.range(0)));
  Decode(state, plain);
}
// Range gives 4096, 16384, 65536, 262144 and 1048576 bytes; kSize adds the full buffer.
BENCHMARK(BM_DecodeRandomBySize)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Arg(kSize)->Unit(benchmark::kMicrosecond);

// Building the block cipher's state for a new key (521 block encipherments).
void BM_CipherState(benchmark::State& state) {
  BlockCipher cipher;
  std::string_view digits = Keys().TableSource();
  const std::string keys[2] = {Scrambler::PaddedPassword("first"), Scrambler::PaddedPassword("second")};
  std::size_t which = 0;
  for (auto _ : state) {
    // which flips between 1 and 0, so each call gets another key than the call before.
    cipher.SetKey(keys[which ^= 1], digits);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CipherState)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lantern
