// Fuzzes the reader of file-object stores with arbitrary store files: the
// index (its length, decryption and walk), every object it names read as
// stored and decoded, and, when the first byte asks, the deletion of the first
// record. A deletion that succeeds must leave every other object that could be
// read before readable with the same bytes. Files live in memory (only the
// store's lock file touches the disk); messages go to a Ui that answers Ok.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unistd.h>

#include "document/file_object_store.h"
#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "document/string_helpers.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace {

using namespace lantern;

class MemoryFiles final : public Files {
 public:
  std::optional<std::string> ReadAll(const std::string& path, std::uint64_t maxSize) override {
    const auto file = files.find(path);
    if (file == files.end() || file->second.size() > maxSize) return std::nullopt;
    return file->second;
  }
  std::optional<std::string> ReadAt(const std::string& path, std::uint64_t offset, std::uint64_t size) override {
    const auto file = files.find(path);
    if (file == files.end()) return std::nullopt;
    if (offset >= file->second.size()) return std::string();
    return file->second.substr(offset, size);
  }
  bool WriteAtomic(const std::string& path, std::string_view data) override {
    files[path] = std::string(data);
    return true;
  }
  bool WriteAt(const std::string& path, std::uint64_t offset, std::string_view data) override {
    std::string& file = files[path];
    if (file.size() < offset + data.size()) file.resize(offset + data.size(), '\0');
    file.replace(offset, data.size(), data);
    return true;
  }
  bool Append(const std::string& path, std::string_view data) override {
    files[path] += data;
    return true;
  }
  std::optional<std::uint64_t> Size(const std::string& path) override {
    const auto file = files.find(path);
    if (file == files.end()) return std::nullopt;
    return file->second.size();
  }

  std::map<std::string, std::string> files;
};

class OkUi final : public ChooserlessUi {
 public:
  Answer Message(std::string_view, std::string_view, Buttons, Icon) override { return Answer::Ok; }
  std::optional<std::string> AskText(std::string_view, std::string_view, bool) override { return std::nullopt; }
};

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/lantern-store-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    chapter = folder + "/Botany.tkb";
    storePath = FileObjectStore::StorePath(chapter);
    Keys();  // loaded from the real file before the files go into memory
    SetUi(&ui);
    SetFiles(&files);
  }
  ~Fixture() {
    SetFiles(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::string chapter;
  std::string storePath;
  OkUi ui;
  MemoryFiles files;
  FileObjectStore store;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

using Key = std::tuple<std::string, std::string, std::string>;  // number, extension, checksum text
struct Object {
  std::string bytes;
  std::uint32_t checksum;  // as the index gives it
};

// The stored bytes of every record that reads, by its key; records whose key
// another record shares are left out (a search finds only the first).
std::map<Key, Object> ReadableObjects(Fixture& fixture) {
  std::map<Key, Object> objects;
  const StoreIndex index = fixture.store.ReadIndex(fixture.chapter);
  if (index.text.empty()) return objects;
  const StoreWalk walk = WalkStoreIndex(index.text, "Botany");
  std::set<Key> seen;
  std::set<Key> shared;
  for (const StoreRecord& record : walk.records) {
    const Key key{record.number, record.extension, record.checksumText};
    if (!seen.insert(key).second) shared.insert(key);
  }
  int reads = 0;
  for (const StoreRecord& record : walk.records) {
    const Key key{record.number, record.extension, record.checksumText};
    if (shared.count(key) != 0 || ++reads > 16) continue;
    const std::int32_t number = ParseInt(record.number);
    if (std::to_string(number) != record.number) continue;
    Scrambler& buffer = fixture.store.Buffer();
    if (fixture.store.ReadObject(buffer, fixture.chapter, record.extension, record.Checksum(), number, true)) {
      objects[key] = {std::string(buffer.Text()), record.Checksum()};
      fixture.store.ReadObject(buffer, fixture.chapter, record.extension, record.Checksum(), number, false);
    }
  }
  fixture.store.HighestNumber(fixture.chapter);
  return objects;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Fixture& fixture = TheFixture();
  fixture.files.files.clear();
  const bool deleteFirst = (data[0] & 1) != 0;
  fixture.files.files[fixture.storePath] = std::string(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::map<Key, Object> before = ReadableObjects(fixture);
  if (!deleteFirst || before.empty()) return 0;
  const auto& [victim, victimObject] = *before.begin();
  const auto& [number, extension, checksumText] = victim;
  if (!fixture.store.DeleteObject(fixture.chapter, ParseInt(number), victimObject.checksum, extension)) return 0;
  const std::map<Key, Object> after = ReadableObjects(fixture);
  for (const auto& [key, object] : before) {
    if (key == victim) continue;
    const auto kept = after.find(key);
    if (kept == after.end() || kept->second.bytes != object.bytes) std::abort();
  }
  return 0;
}
