// lantern-tool store: the file-object store of a chapter from the command line.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "console_ui.h"
#include "document/file_object_store.h"
#include "crypto/scrambler.h"
#include "document/string_helpers.h"
#include "key_option.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "tool_command.h"

namespace lantern::tool {
namespace {

// An object number as given on the command line: digits only, at most 2147483647.
bool ParseNumber(const std::string& text, std::int32_t& number) {
  // Works on the store of one chapter, using a single FileObjectStore per run. RunStore checks the
  // command and its operands, loads the key material and calls the matching function. List,
  // Extract, Delete and Check start with ReadRecords, which reads and walks the index; Extract and
  // Delete then use FindNumber to get the checksum and extension that the store wants along with a
  // number. Add and Delete put a HeldMessages in place of the program's Ui during the change, so
  // the store's last message can become the reason in the failure line.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // At most ten digits get here, so stoll cannot overflow. 2147483648 has ten digits and is
  // refused by this test.
  if (std::stoll(text) > std::numeric_limits<std::int32_t>::max()) return false;
  number = ParseInt(text);
  return true;
}

// Holds the messages the store shows during one change, so that a failure
// is told in one line that says why; on success they are shown as they are.
class HeldMessages final : public ChooserlessUi {
 public:
  // SetUi returns the Ui it replaces. `messages_` is declared before `previous_` and so is already
  // constructed when this object becomes the Ui; keep that order.
  HeldMessages() : previous_(SetUi(this)) {}
  // Puts the old Ui back on every way out of the scope, since the program-wide pointer must not
  // refer to a destroyed object. After Release this repeats the same setting.
  ~HeldMessages() override { SetUi(previous_); }
  // Not copyable: the program-wide pointer refers to this very object, and a copy's destructor
  // would also reset the Ui.
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;

  Answer Message(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) override {
    // Copied into strings, because the views need not stay valid after the call.
    messages_.push_back({std::string(text), std::string(caption), buttons, icon});
    // No one is asked: a plain message gets Ok, a yes-or-no question No, and other questions
    // Cancel.
    return buttons == Buttons::Ok ? Answer::Ok : buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
  }
  std::optional<std::string> AskText(std::string_view, std::string_view, bool) override { return std::nullopt; }

  // Shows the held messages through the console; the last one is kept back
  // and returned when `keepLast` (empty when there is none).
  std::string Release(bool keepLast) {
    // The console comes back first, so the messages replayed below reach it instead of being added
    // to the list during the loop. Later messages are no longer held.
    SetUi(previous_);
    std::string last;
    if (keepLast && !messages_.empty()) {
      // With messages A and B held and `keepLast` set, A is shown and B is returned.
      last = messages_.back().text;
      messages_.pop_back();
    }
    // The answers are ignored; the store was given its answer when it sent the message.
    for (const Held& held : messages_) previous_->Message(held.text, held.caption, held.buttons, held.icon);
    messages_.clear();
    return last;
  }

 private:
  struct Held {
    std::string text;
    std::string caption;
    Buttons buttons;
    Icon icon;
  };
  std::vector<Held> messages_;
  // Not owned; it has to outlive this object.
  Ui* previous_;
};

// "WHAT: the store's reason" or "WHAT" when it gave none.
int FailWith(const std::string& what, HeldMessages& held) {
  // Released before Fail prints, so the earlier messages appear ahead of the line that reports the
  // failure.
  const std::string why = held.Release(true);
  return Fail(why.empty() ? what : what + ": " + why);
}

// The index of the chapter's store, walked; false with `error` when there is
// no store, it cannot be read, or it belongs to another chapter.
bool ReadRecords(FileObjectStore& store, const std::string& chapter, StoreIndex& index, StoreWalk& walk,
                 std::string& error) {
  const std::string storePath = FileObjectStore::StorePath(chapter);
  // Asked first so that a missing store and an unreadable one get different messages.
  if (!TheFiles().Size(storePath)) {
    error = "no store '" + storePath + "'";
    return false;
  }
  index = store.ReadIndex(chapter);
  // An empty index text is taken as a failed read.
  if (index.text.empty()) {
    error = "the store '" + storePath + "' cannot be read";
    return false;
  }
  // An index that could be walked only in part is not an error here. Check looks at
  // `walk.complete`; the other commands work with the records that were found.
  walk = WalkStoreIndex(index.text, StoreChapterName(chapter));
  if (walk.otherChapter) {
    error = "the store '" + storePath + "' belongs to another chapter";
    return false;
  }
  return true;
}

const StoreRecord* FindNumber(const StoreWalk& walk, std::int32_t number) {
  // Numbers are compared as text, so 7 finds "7" but not "007". The first match wins when a number
  // is repeated. The result points into `walk`, which has to outlive it.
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
  // extension() keeps the dot, so "Scan.PNG" gives ".png".
  const std::string extension = ToLower(std::filesystem::path(file).extension().string());
  if (!IsSafeStoreExtension(extension)) {
    return Fail("'" + file + "' needs an extension of 1 to 10 letters or digits");
  }
  const std::string source = Absolute(file);
  std::error_code error;
  // Checked before the store is touched. If the size cannot be found, file_size returns its
  // largest value, so that case is refused here too.
  if (!WhyUnreadable(source).empty() ||
      std::filesystem::file_size(source, error) > static_cast<std::uintmax_t>(Scrambler::kMaxFileSize)) {
    return Fail(CannotRead(file, source, Scrambler::kMaxFileSize));
  }
  // The store chooses the number while it is locked: the next after its highest.
  HeldMessages held;
  const std::optional<FileObjectStore::Added> added = store.AddFile(chapter, 0, extension, source);
  if (!added) return FailWith("cannot add '" + file + "'", held);
  // Shows the store's messages before the result line is printed.
  held.Release(false);
  std::cout << added->number << " " << added->checksum << "\n";
  return 0;
}

int Extract(FileObjectStore& store, const std::string& chapter, std::int32_t number, const std::string& out) {
  StoreIndex index;
  StoreWalk walk;
  std::string error;
  if (!ReadRecords(store, chapter, index, walk, error)) return Fail(error);
  const StoreRecord* record = FindNumber(walk, number);
  if (record == nullptr) return Fail("no object " + std::to_string(number));
  // The store's own buffer is filled, and `bytes` below is a view of it, so no other object may be
  // read before the output is written.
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
  HeldMessages held;
  // The checksum and extension come from the record just read, so the call describes the object as
  // the index listed it.
  if (!store.DeleteObject(chapter, number, record->Checksum(), record->extension)) {
    return FailWith("object " + std::to_string(number) + " was not deleted", held);
  }
  held.Release(false);
  return 0;
}

// Every record must lie inside the data area without overlapping another,
// carry a number that no other record carries, give its checksum and decode;
// the whole index must be read, and every byte of the data area must belong
// to an object.
int Check(FileObjectStore& store, const std::string& chapter) {
  StoreIndex index;
  StoreWalk walk;
  std::string error;
  if (!ReadRecords(store, chapter, index, walk, error)) return Fail(error);
  // Record positions count from the start of the data area, and `last` is inclusive, so the
  // highest valid `last` is dataLength - 1.
  const std::int64_t dataLength = index.fileLength - index.DataStart();
  int problems = 0;
  auto problem = [&problems](const std::string& text) {
    // Fail is used for its printing and its status is dropped, so the check goes on and reports
    // further problems.
    Fail(text);
    ++problems;
  };
  // Checking continues with the records that were read. Bytes named only in the unread part are
  // then also reported as belonging to no object.
  if (!walk.complete) {
    problem("the index cannot be read from its character " + std::to_string(walk.unreadFrom) + " of " +
            std::to_string(index.text.size()) + " on: objects named there are not listed");
  }
  std::map<std::string, int> numbers;
  std::map<std::int64_t, std::int64_t> ranges;  // start -> last
  for (const StoreRecord& record : walk.records) {
    const std::string name = "object " + record.number + ": ";
    // Equal to 2, not above 1, so a number used three times is reported once.
    if (++numbers[record.number] == 2) problem(name + "the number is used more than once");
    if (!IsSafeStoreExtension(record.extension)) problem(name + "unusable extension '" + record.extension + "'");
    if (record.start < 0 || record.last < record.start || record.last >= dataLength) {
      problem(name + "bytes " + std::to_string(record.start) + " to " + std::to_string(record.last) +
              " lie outside the data area of " + std::to_string(dataLength) + " bytes");
      // A record with unusable bounds is neither read nor entered in `ranges`, so it does not
      // count as covering bytes.
      continue;
    }
    // Compares the record with its neighbours by start. With 0 to 99 and 200 to 299 known, 90 to
    // 150 ends before 200 but starts before 99 ends, so it overlaps.
    auto next = ranges.lower_bound(record.start);
    if ((next != ranges.end() && next->first <= record.last) ||
        (next != ranges.begin() && std::prev(next)->second >= record.start)) {
      problem(name + "its bytes overlap another object's");
    }
    // A new start is created with 0, and max then gives `last`. For a start seen before, the
    // longer range is kept.
    ranges[record.start] = std::max(ranges[record.start], record.last);
    Scrambler& buffer = store.Buffer();
    std::int32_t number = 0;
    // The number is text from the index, so it is converted under the same limits as one from the
    // command line.
    if (!ParseNumber(record.number, number) ||
        !store.ReadObject(buffer, chapter, record.extension, record.Checksum(), number, true)) {
      problem(name + "cannot be read");
    } else if (StoreChecksum(buffer.Text()) != record.Checksum()) {
      problem(name + "checksum " + std::to_string(StoreChecksum(buffer.Text())) + " where the index says " +
              record.checksumText);
    } else if (!store.ReadObject(buffer, chapter, record.extension, record.Checksum(), number, false)) {
      problem(name + "its bytes do not decode");
    }
  }
  // Bytes that no record names: lost objects, or the remains of a write that
  // did not finish.
  std::int64_t covered = 0;
  auto unnamed = [&problem](std::int64_t from, std::int64_t to) {
    problem("bytes " + std::to_string(from) + " to " + std::to_string(to) + " of the data area belong to no object");
  };
  // The map runs by rising start, which the gap search needs. With 0 to 99 and 120 to 199 in an
  // area of 250 bytes, it reports 100 to 119, and the test after the loop reports 200 to 249.
  for (const auto& [start, last] : ranges) {
    if (start > covered) unnamed(covered, start - 1);
    // max keeps `covered` from moving back when a range lies inside an earlier one.
    covered = std::max(covered, last + 1);
  }
  if (covered < dataLength) unnamed(covered, dataLength - 1);
  if (problems > 0) return 1;
  std::cout << Count(static_cast<std::int64_t>(walk.records.size()), "object") << ", "
            << Count(dataLength, "byte") << " of data: no problems\n";
  return 0;
}

int RunStore(const Arguments& args) {
  UseConsoleUi();
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {"--keys"}, {}, line, error)) return UsageError(error);
  const Arguments& operands = line.operands;
  if (operands.size() < 2) return UsageError("give a command and a chapter (see lantern-tool store --help)");
  const std::string& command = operands[0];
  // The count includes the command and the chapter, so extract needs 4: command, chapter, number
  // and output.
  auto expect = [&operands](std::size_t count) { return operands.size() == count; };
  const bool known = (command == "list" && expect(2)) || (command == "check" && expect(2)) ||
                     (command == "add" && expect(3)) || (command == "extract" && expect(4)) ||
                     (command == "delete" && expect(3));
  if (!known) return UsageError("unknown command or wrong arguments (see lantern-tool store --help)");
  std::int32_t number = 0;
  // Tested before the key material is loaded, so a mistyped number counts as misuse with status 2.
  if ((command == "extract" || command == "delete") && !ParseNumber(operands[2], number)) {
    return UsageError("not an object number: " + operands[2]);
  }
  if (!LoadKeysOption(line, error)) return Fail(error);
  const std::string chapter = Absolute(operands[1]);
  FileObjectStore store;
  if (command == "list") return List(store, chapter);
  if (command == "check") return Check(store, chapter);
  if (command == "add") return Add(store, chapter, operands[2]);
  if (command == "extract") return Extract(store, chapter, number, operands[3]);
  // Only delete is left, since `known` admits no other command.
  return Delete(store, chapter, number);
}

ToolCommand storeCommand(
    "store", "lists, adds, extracts, deletes and checks the objects of a chapter's store",
    "usage: lantern-tool store COMMAND CHAPTER [ARGUMENTS] [--keys FILE] [--]\n"
    "\n"
    "Works on the file-object store (\".tkf\") beside the chapter CHAPTER (\".tkb\").\n"
    "  list CHAPTER                one object a line: number, checksum, extension, stored size\n"
    "  add CHAPTER FILE            stores FILE under the next free number; prints number and checksum\n"
    "  extract CHAPTER NUMBER OUT  writes the object's plain bytes to OUT (\"-\": standard output)\n"
    "  delete CHAPTER NUMBER       removes the object and compacts the store\n"
    "  check CHAPTER               checks the index, decodes every object and looks for bytes\n"
    "                              that no object owns; exit 1 on problems\n"
    "  --keys FILE                 the key-material file to use in place of $LANTERN_KEYS or the\n"
    "                              shipped one\n"
    "  --                          ends the options: later arguments that begin with \"-\" are names\n",
    RunStore);

}  // namespace
}  // namespace lantern::tool
