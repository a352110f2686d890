// lantern-tool store: the file-object store of a chapter from the command line.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "console_ui.h"
#include "document/file_object_store.h"
#include "document/scrambler.h"
#include "document/string_helpers.h"
#include "key_option.h"
#include "platform/files.h"
#include "tool_command.h"

namespace lantern::tool {
namespace {

std::string Absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

// An object number as given on the command line: digits only.
bool ParseNumber(const std::string& text, std::int32_t& number) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  number = ParseInt(text);
  return true;
}

// The index of the chapter's store, walked; false with `error` when there is
// no store, it cannot be read, or it belongs to another chapter.
bool ReadRecords(FileObjectStore& store, const std::string& chapter, StoreIndex& index, StoreWalk& walk,
                 std::string& error) {
  const std::string storePath = FileObjectStore::StorePath(chapter);
  if (!TheFiles().Size(storePath)) {
    error = "no store '" + storePath + "'";
    return false;
  }
  index = store.ReadIndex(chapter);
  if (index.text.empty()) {
    error = "the store '" + storePath + "' cannot be read";
    return false;
  }
  walk = WalkStoreIndex(index.text, StoreChapterName(chapter));
  if (walk.otherChapter) {
    error = "the store '" + storePath + "' belongs to another chapter";
    return false;
  }
  return true;
}

const StoreRecord* FindNumber(const StoreWalk& walk, std::int32_t number) {
  const std::string text = std::to_string(number);
  for (const StoreRecord& record : walk.records) {
    if (record.number == text) return &record;
  }
  return nullptr;
}

int List(FileObjectStore& store, const std::string& chapter) {
  StoreIndex index;
  StoreWalk walk;
  std::string error;
  if (!ReadRecords(store, chapter, index, walk, error)) return Fail(error);
  for (const StoreRecord& record : walk.records) {
    std::cout << record.number << " " << record.checksumText << " " << record.extension << " " << record.Length()
              << "\n";
  }
  return 0;
}

int Add(FileObjectStore& store, const std::string& chapter, const std::string& file) {
  const std::string extension = ToLower(std::filesystem::path(file).extension().string());
  if (!IsSafeStoreExtension(extension)) {
    return Fail("'" + file + "' needs an extension of 1 to 10 letters or digits");
  }
  const std::int32_t number = store.HighestNumber(chapter) + 1;
  std::optional<std::uint32_t> checksum = store.AddFile(chapter, number, extension, Absolute(file));
  if (!checksum) return Fail("cannot add '" + file + "'");
  std::cout << number << " " << *checksum << "\n";
  return 0;
}

int Extract(FileObjectStore& store, const std::string& chapter, std::int32_t number, const std::string& out) {
  StoreIndex index;
  StoreWalk walk;
  std::string error;
  if (!ReadRecords(store, chapter, index, walk, error)) return Fail(error);
  const StoreRecord* record = FindNumber(walk, number);
  if (record == nullptr) return Fail("no object " + std::to_string(number));
  Scrambler& buffer = store.Buffer();
  if (!store.ReadObject(buffer, chapter, record->extension, record->Checksum(), number, false)) {
    return Fail("object " + std::to_string(number) + " cannot be read");
  }
  const std::string_view bytes = buffer.Text();
  if (out == "-") {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      return Fail("cannot write to standard output");
    }
  } else if (!TheFiles().WriteAtomic(Absolute(out), bytes)) {
    return Fail("cannot write '" + out + "'");
  }
  return 0;
}

int Delete(FileObjectStore& store, const std::string& chapter, std::int32_t number) {
  StoreIndex index;
  StoreWalk walk;
  std::string error;
  if (!ReadRecords(store, chapter, index, walk, error)) return Fail(error);
  const StoreRecord* record = FindNumber(walk, number);
  if (record == nullptr) return Fail("no object " + std::to_string(number));
  if (!store.DeleteObject(chapter, number, record->Checksum(), record->extension)) {
    return Fail("object " + std::to_string(number) + " was not deleted");
  }
  return 0;
}

// Every record must lie inside the data area without overlapping another,
// carry a number that no other record carries, and its stored bytes must
// give its checksum.
int Check(FileObjectStore& store, const std::string& chapter) {
  StoreIndex index;
  StoreWalk walk;
  std::string error;
  if (!ReadRecords(store, chapter, index, walk, error)) return Fail(error);
  const std::int64_t dataLength = index.fileLength - index.DataStart();
  int problems = 0;
  auto problem = [&problems](const std::string& text) {
    std::cerr << text << "\n";
    ++problems;
  };
  std::map<std::string, int> numbers;
  std::map<std::int64_t, std::int64_t> ranges;  // start -> last
  for (const StoreRecord& record : walk.records) {
    const std::string name = "object " + record.number + ": ";
    if (++numbers[record.number] == 2) problem(name + "the number is used more than once");
    if (!IsSafeStoreExtension(record.extension)) problem(name + "unusable extension '" + record.extension + "'");
    if (record.start < 0 || record.last < record.start || record.last >= dataLength) {
      problem(name + "bytes " + std::to_string(record.start) + " to " + std::to_string(record.last) +
              " lie outside the data area of " + std::to_string(dataLength) + " bytes");
      continue;
    }
    auto next = ranges.lower_bound(record.start);
    if ((next != ranges.end() && next->first <= record.last) ||
        (next != ranges.begin() && std::prev(next)->second >= record.start)) {
      problem(name + "its bytes overlap another object's");
    }
    ranges[record.start] = record.last;
    Scrambler& buffer = store.Buffer();
    std::int32_t number = 0;
    if (!ParseNumber(record.number, number) ||
        !store.ReadObject(buffer, chapter, record.extension, record.Checksum(), number, true)) {
      problem(name + "cannot be read");
    } else if (StoreChecksum(buffer.Text()) != record.Checksum()) {
      problem(name + "checksum " + std::to_string(StoreChecksum(buffer.Text())) + " where the index says " +
              record.checksumText);
    }
  }
  if (problems > 0) return 1;
  std::cout << walk.records.size() << " objects, " << dataLength << " bytes of data: no problems\n";
  return 0;
}

int RunStore(const Arguments& arguments) {
  UseConsoleUi();
  Arguments args = arguments;
  std::string error;
  if (!LoadKeysOption(args, error)) return Fail(error);
  for (const std::string& arg : args) {
    if (arg.size() > 1 && arg[0] == '-') return Fail("unknown option: " + arg);
  }
  if (args.size() < 2) return Fail("give a command and a chapter (see lantern-tool store --help)");
  const std::string& command = args[0];
  const std::string chapter = Absolute(args[1]);
  FileObjectStore store;
  auto expect = [&args](std::size_t count) { return args.size() == count; };
  std::int32_t number = 0;
  if (command == "list" && expect(2)) return List(store, chapter);
  if (command == "check" && expect(2)) return Check(store, chapter);
  if (command == "add" && expect(3)) return Add(store, chapter, args[2]);
  if ((command == "extract" && expect(4)) || (command == "delete" && expect(3))) {
    if (!ParseNumber(args[2], number)) return Fail("not an object number: " + args[2]);
    return command == "extract" ? Extract(store, chapter, number, args[3]) : Delete(store, chapter, number);
  }
  return Fail("unknown command or wrong arguments (see lantern-tool store --help)");
}

ToolCommand storeCommand(
    "store", "lists, adds, extracts, deletes and checks the objects of a chapter's store",
    "usage: lantern-tool store COMMAND CHAPTER [ARGUMENTS] [--keys FILE]\n"
    "\n"
    "Works on the file-object store (\".tkf\") beside the chapter CHAPTER (\".tkb\").\n"
    "  list CHAPTER                one object a line: number, checksum, extension, stored size\n"
    "  add CHAPTER FILE            stores FILE under the next free number; prints number and checksum\n"
    "  extract CHAPTER NUMBER OUT  writes the object's plain bytes to OUT (\"-\": standard output)\n"
    "  delete CHAPTER NUMBER       removes the object and compacts the store\n"
    "  check CHAPTER               checks the index and every object's checksum; exit 1 on problems\n"
    "  --keys FILE                 the key-material file to use in place of $LANTERN_KEYS or the\n"
    "                              shipped one\n",
    RunStore);

}  // namespace
}  // namespace lantern::tool
