// lantern-tool chapter: inspect and repair chapter files without the program.
//
//   dump FILE          the chapter's plain text to standard output
//   check FILE         reads and validates; lists the cards and every problem
//   pack PLAIN OUT     a plain chapter text to a chapter file with its marker
//   unpack FILE OUT    a chapter file to its plain text
//
// The messages that the program would show in message boxes go to standard
// error; every question is refused, so the tool never changes a file it reads.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include "console_ui.h"
#include "document/chapter.h"
#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "key_option.h"
#include "platform/file_access.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "tool_command.h"

namespace lantern::tool {
namespace {

// Passes everything on to the console Ui and counts the message boxes, each
// of which reports a problem with the chapter.
class CountingUi final : public ForwardingUi {
 public:
  explicit CountingUi(Ui& inner) : ForwardingUi(inner) {}
  Answer Message(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) override {
    // Counted before it is passed on, so the count does not depend on the answer.
    ++messages;
    return ForwardingUi::Message(text, caption, buttons, icon);
  }

  int messages = 0;
};

// Installs the console Ui wrapped in a counting one for the command's lifetime.
class CommandUi {
 public:
  CommandUi() {
    UseConsoleUi();
    // The wrapper needs the console Ui that the line above installs, so it can only be built here
    // in the body; hence the optional.
    counting_.emplace(TheUi());
    previous_ = SetUi(&*counting_);
  }
  // Runs before counting_ is destroyed, so the installed Ui is never a pointer to a dead wrapper.
  ~CommandUi() { SetUi(previous_); }
  // A copy would hold a second wrapper that was never installed, and would put the previous Ui
  // back a second time.
  CommandUi(const CommandUi&) = delete;
  CommandUi& operator=(const CommandUi&) = delete;
  int Messages() const { return counting_->messages; }

 private:
  std::optional<CountingUi> counting_;
  Ui* previous_ = nullptr;
};

bool WriteOutput(const std::string& out, std::string_view data) {
  if (out == "-") {
    // The flush is part of the test because fwrite may only have filled the buffer; a full disk or
    // closed pipe can show up as late as here.
    return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() && std::fflush(stdout) == 0;
  }
  return TheFiles().WriteAtomic(Absolute(out), data);
}

// Used both for the listing of a good file and for the error about one that cannot be decoded.
std::string KindText(std::int32_t kind) {
  return kind == kInstallationKeyKind ? "the installation key (no marker)" : "chapter key " + std::to_string(kind);
}

// The plain text of a chapter file, encoded or not; no value after the error.
std::optional<ChapterFileText> ReadText(const std::string& file, int& status) {
  // status is written only on the two failing paths, where the message has already been reported;
  // callers return it unchanged and add no message of their own.
  ChapterFileText read = ReadChapterFile(ChapterScrambler(), Absolute(file));
  switch (read.status) {
    case ChapterFileText::Status::Read:
    case ChapterFileText::Status::Plain: return read;
    case ChapterFileText::Status::Unreadable:
      status = Fail(CannotRead(file, Absolute(file), Scrambler::kMaxFileSize));
      break;
    case ChapterFileText::Status::DecodeFailed:
      status = Fail("cannot decode '" + file + "' with " + KindText(read.keyKind) +
                    ": a damaged file or marker, or other key material");
      break;
  }
  return std::nullopt;
}

int Dump(const Arguments& args) {
  if (args.size() != 1) return UsageError("usage: lantern-tool chapter dump FILE");
  // Has to exist before the file is read, so that messages raised while reading already go to the
  // console.
  CommandUi ui;
  int status = 1;
  std::optional<ChapterFileText> read = ReadText(args[0], status);
  if (!read) return status;
  if (!WriteOutput("-", read->text)) return Fail("cannot write to standard output");
  return 0;
}

int Unpack(const Arguments& args) {
  if (args.size() != 2) return UsageError("usage: lantern-tool chapter unpack FILE OUT");
  CommandUi ui;
  int status = 1;
  std::optional<ChapterFileText> read = ReadText(args[0], status);
  if (!read) return status;
  // OUT may be "-" here, which WriteOutput takes as standard output; any other name is replaced as
  // a whole by the atomic write.
  if (!WriteOutput(args[1], read->text)) return Fail("cannot write '" + args[1] + "'");
  return 0;
}

int Check(const Arguments& args) {
  if (args.size() != 1) return UsageError("usage: lantern-tool chapter check FILE");
  CommandUi ui;
  int status = 1;
  std::optional<ChapterFileText> read = ReadText(args[0], status);
  // A file that cannot be read or decoded ends the command here, before anything is listed.
  if (!read) return status;

  int problems = 0;
  // Problems go to standard output along with the listing, and the count decides the last line and
  // the exit status.
  auto problem = [&problems](const std::string& text) {
    ++problems;
    std::cout << "problem: " << text << "\n";
  };
  // The chapter gets only the path here; its content comes from the text already read, which Parse
  // takes below.
  Chapter chapter(Absolute(args[0]));
  std::cout << "chapter " << chapter.Name() << ": "
            << (read->status == ChapterFileText::Status::Plain ? "unencoded text"
                                                                : "encoded with " + KindText(read->keyKind))
            << "\n";
  if (!chapter.Parse(read->text)) {
    problem("the chapter text cannot be read (see the messages above)");
  } else {
    std::cout << "version style " << chapter.versionStyle << ", "
              << Count(static_cast<std::int64_t>(chapter.cards.Size()), "card") << "\n";
    // Parse succeeds in spite of such cards by giving them another number, so they have to be
    // reported separately.
    for (const auto& renumbering : chapter.renumbered) {
      problem("a card numbered '" + renumbering.oldNumber + "' has no valid number of its own (read as " +
              renumbering.newNumber + ")");
    }
    for (Card& card : chapter.cards) {
      std::cout << card.number << "\t" << card.Title(60) << "\t"
                << Count(static_cast<std::int64_t>(card.elements.Size()), "element") << "\n";
      // A fresh set for each card: the same element number on two cards is fine. Within a card
      // every repeat counts, so 4, 4, 4 gives two problems.
      std::set<std::int32_t> numbers;
      // Built once per card, before the loop, and shared by the attachment tests of all its
      // elements.
      const TextboxIndex textboxes(card.elements);
      for (const CardElement& element : card.elements) {
        const std::string what = "card " + card.number + ", element " + std::to_string(element.number) + " (" +
                                 std::string(KindWord(element.Kind())) + ")";
        if (!numbers.insert(element.number).second) problem(what + ": its number is used twice");
        if (!element.IsAttached(textboxes)) problem(what + ": not attached to a textbox");
      }
      if (card.elements.Empty()) problem("card " + card.number + ": no elements");
    }
  }
  // All messages together add one problem: two bad elements and three messages make three
  // problems. This also runs after a failed Parse, which has then counted one itself.
  if (ui.Messages() > 0) problem(Count(ui.Messages(), "message") + " while reading (on standard error)");
  std::cout << (problems == 0 ? std::string("no problems") : Count(problems, "problem")) << "\n";
  return problems == 0 ? 0 : 1;
}

int Pack(const Arguments& args, const std::optional<std::string>& kindOption) {
  std::int32_t kind = kNewChapterKeyKind;
  if (kindOption) {
    const std::string& value = *kindOption;
    // The size is tested first so that value[0] exists. Exactly one digit is accepted: "3" gives
    // 3, while "", "03" and "6" are refused.
    if (value.size() != 1 || value[0] < '0' || value[0] > '5') return UsageError("--kind needs a number from 0 to 5");
    kind = value[0] - '0';
  }
  if (args.size() != 2) return UsageError("usage: lantern-tool chapter pack [--kind N] PLAIN OUT");
  CommandUi ui;
  const std::string in = Absolute(args[0]);
  const std::string out = Absolute(args[1]);

  // The limit is the scrambler's buffer size, not the file size limit used for encoded chapters,
  // because this is the plain text that is to be encoded.
  std::optional<std::string> text = TheFiles().ReadAll(in, static_cast<std::uint64_t>(Scrambler::kBufferSize));
  if (!text) return Fail(CannotRead(args[0], in, Scrambler::kBufferSize));
  // The whole write, and its check, under the chapter's lock, as every chapter writer does.
  FileLock lock(out);
  // The lock is a local object, so it stays held through the checks, the write and the reading
  // back until the function returns.
  if (!lock.Held()) return Fail(lock.error());
  // A chapter that was made read-only is not replaced behind its owner's back.
  if (!MayReplaceFile(out)) return Fail("'" + args[1] + "' is read-only; it was not replaced");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix test
  // that does not scan the text.
  if (text->rfind("<TMFM>", 0) != 0) return Fail("'" + args[0] + "' is not a chapter text (it must begin with <TMFM>)");
  // The text must read as the chapter it is to become, under its new name.
  Chapter chapter(out);
  // Parse can succeed and still have shown messages, so both are tested. Everything up to the
  // encoding only reads, so a refusal leaves OUT as it was.
  if (!chapter.Parse(*text) || ui.Messages() > 0) return Fail("the chapter text has problems; nothing was written");
  // Check merely lists renumbered cards, but here they stop the command: the text is written as it
  // stands, still with the invalid numbers.
  if (!chapter.renumbered.empty()) return Fail("some cards have no valid number of their own; nothing was written");

  Scrambler& scrambler = ChapterScrambler();
  std::int64_t encodedLength = 0;
  // The encoded bytes stay in the scrambler, and SaveFile below takes only a path; nothing else
  // may use the scrambler between the two calls. encodedLength is filled for the error message.
  if (!EncodeChapterText(scrambler, *text, kind, encodedLength)) {
    return Fail("the chapter is too big for a chapter file (" + std::to_string(encodedLength) +
                " encoded bytes and the marker; at most " + std::to_string(Scrambler::kMaxFileSize) + ")");
  }
  if (scrambler.SaveFile(out) != Scrambler::kWritten) return Fail("cannot write '" + args[1] + "'");
  ChapterFileText check = ReadChapterFile(scrambler, out);
  // Plain is not accepted even if the text matches, because it would mean that the file was not
  // encoded.
  if (check.status != ChapterFileText::Status::Read || check.text != *text) {
    return Fail("the written file does not read back as the text");
  }
  return 0;
}

// The range of N given here repeats the test in Pack, so the two have to change together.
const char* const kChapterUsage =
    "usage: lantern-tool chapter COMMAND [--keys FILE] ARGUMENTS\n"
    "\n"
    "  dump FILE               writes the chapter's plain text to standard output\n"
    "  check FILE              reads and validates the chapter: lists each card's number,\n"
    "                          title and element count and every problem found;\n"
    "                          exits 1 when there are problems\n"
    "  pack [--kind N] PLAIN OUT\n"
    "                          encodes a plain chapter text (it must begin with <TMFM> and\n"
    "                          name OUT's chapter in <CHN>) into the chapter file OUT with\n"
    "                          the marker of chapter key N (0 to 5, default 1)\n"
    "  unpack FILE OUT         writes the chapter's plain text to OUT (\"-\": standard output)\n"
    "  --keys FILE             the key-material file to use in place of $LANTERN_KEYS or the\n"
    "                          shipped one\n"
    "\n"
    "Messages that the program would show in message boxes go to standard error.\n";

int RunChapter(const Arguments& args) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {"--keys", "--kind"}, {}, line, error)) return UsageError(error);
  if (line.operands.empty()) return UsageError("give a command (see lantern-tool chapter --help)");
  const std::string command = line.operands.front();
  // Relies on the test for empty operands above; the commands see only what follows their name, so
  // args[0] is their first file.
  const Arguments operands(line.operands.begin() + 1, line.operands.end());
  // Tested before the keys are loaded, so a mistyped command is reported as such even when the key
  // file is bad. It also lets the dispatch below end with unpack without a test.
  if (command != "dump" && command != "check" && command != "pack" && command != "unpack") {
    return UsageError("unknown chapter command: " + command);
  }
  std::optional<std::string> kind;
  if (line.Has("--kind")) {
    if (command != "pack") return UsageError("--kind belongs to pack only");
    kind = line.options["--kind"];
  }
  // Must come before the dispatch, since each of the four commands uses the chapter scrambler.
  if (!LoadKeysOption(line, error)) return Fail(error);
  try {
    if (command == "dump") return Dump(operands);
    if (command == "check") return Check(operands);
    if (command == "pack") return Pack(operands, kind);
    return Unpack(operands);
  } catch (const std::exception& failure) {
    // Exceptions from any command end here as an ordinary error message and status; the Ui has
    // been put back by then, as unwinding destroys CommandUi.
    return Fail(failure.what());
  }
}

// Nothing else in this file refers to RunChapter; this object ties it to the command's name,
// summary and usage text.
ToolCommand chapterCommand("chapter", "dumps, checks, packs and unpacks chapter files", kChapterUsage, RunChapter);

}  // namespace
}  // namespace lantern::tool
