// lantern-tool keys, encode and decode: the scrambler from the command line.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "console_ui.h"
#include "crypto/key_material.h"
#include "crypto/scrambler.h"
#include "key_option.h"
#include "platform/file_access.h"
#include "tool_command.h"

namespace lantern::tool {
namespace {

// Scrambles or unscrambles one input under a password, and lists the names of the available keys.
// encode and decode share RunScramble, which checks the command line, loads the key material,
// reads the password, fills a Scrambler with the whole input, transforms it in place and writes
// the result. Keys are loaded before the password because --key is looked up among them. The keys
// command stops after loading and prints names.
int RunScramble(const Arguments& args, bool encode) {
  UseConsoleUi();
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {"--keys", "--password-file", "--key"}, {}, line, error)) return UsageError(error);
  if (line.Has("--password-file") && line.Has("--key")) return UsageError("give one of --password-file and --key, once");
  if (!line.Has("--password-file") && !line.Has("--key")) return UsageError("give --password-file FILE or --key NAME");
  const std::vector<std::string>& files = line.operands;
  if (files.size() > 2) return UsageError("too many arguments");
  if (!LoadKeysOption(line, error)) return Fail(error);
  PasswordSource password;
  if (line.Has("--key")) password.keyName = line.options["--key"];
  if (line.Has("--password-file")) password.file = line.options["--password-file"];
  // A single operand is the input, and the result then goes to standard output.
  std::string in = files.size() > 0 ? files[0] : "-";
  std::string out = files.size() > 1 ? files[1] : "-";
  // Reading the password would use up the data. Since a missing IN counts as "-", "decode
  // --password-file -" alone is refused as well. With --key the password file is empty, so data
  // may come from standard input.
  if (IsStandardStream(password.file) && IsStandardStream(in)) {
    return UsageError("standard input cannot give both the password and the data");
  }

  std::optional<std::string> key = ReadPassword(password, error);
  if (!key) return Fail(error);

  Scrambler scrambler;
  if (IsStandardStream(in)) {
    // The same size limit applies as for files. The scrambler is still empty, so appending leaves
    // exactly the input in it.
    std::optional<std::string> data = ReadStandardInput(static_cast<std::size_t>(Scrambler::kMaxFileSize));
    if (!data) return Fail("the input holds more than " + std::to_string(Scrambler::kMaxFileSize) + " bytes");
    scrambler.AppendText(*data);
  } else if (!scrambler.LoadFile(Absolute(in))) {
    return Fail(CannotRead(in, Absolute(in), Scrambler::kMaxFileSize));
  }

  // Nothing has been written yet, so a wrong password leaves an existing OUT as it was.
  if (encode ? !scrambler.Encode(*key) : !scrambler.Decode(*key)) {
    return Fail(encode ? "encoding failed" : "decoding failed: wrong password or damaged data");
  }

  if (IsStandardStream(out)) {
    std::string_view data = scrambler.Text();
    // fwrite may only have filled the stream's buffer; the flush makes a failed write show up
    // here.
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() || std::fflush(stdout) != 0) {
      return Fail("cannot write to standard output");
    }
  } else if (scrambler.SaveFile(Absolute(out)) != Scrambler::kWritten) {
    return Fail("cannot write '" + out + "'");
  }
  return 0;
}

// Begins with a space because it is joined directly to "usage: lantern-tool encode" or "decode".
const char* const kScrambleUsage =
    " (--password-file FILE | --key NAME) [--keys FILE] [IN [OUT]]\n"
    "\n"
    "IN and OUT default to standard input and output; \"-\" also names them.\n"
    "  --password-file FILE  the password is the text of FILE (\"-\": standard input),\n"
    "                        without one final line break\n"
    "  --key NAME            the password is the system's key NAME (see lantern-tool keys)\n"
    "  --keys FILE           the key-material file to use in place of $LANTERN_KEYS or the\n"
    "                        shipped one\n";

ToolCommand keysCommand(
    "keys", "lists the names of the system's keys",
    "usage: lantern-tool keys [--keys FILE]\n\n"
    "Lists the names of the system's keys, one a line; their values are never shown.\n"
    "  --keys FILE  check and list the key-material file FILE\n",
    [](const Arguments& args) {
      CommandLine line;
      std::string error;
      if (!ParseCommandLine(args, {"--keys"}, {}, line, error)) return UsageError(error);
      // Only the first of several unexpected arguments is named.
      if (!line.operands.empty()) return UsageError("unknown argument: " + line.operands.front());
      // KeyNames below lists what is loaded here, so with --keys the command also tests whether
      // that file can be loaded.
      if (!LoadKeysOption(line, error)) return Fail(error);
      for (const auto& name : KeyNames()) std::cout << name << "\n";
      return 0;
    });

// The std::string at the front is needed because two character pointers cannot be added. The
// command moves the joined text into the registry, so no temporary has to outlive this statement.
ToolCommand encodeCommand("encode", "scrambles a file under a password or one of the system's keys",
                          std::string("usage: lantern-tool encode") + kScrambleUsage +
                              "\nScrambles IN as Lantern scrambles its protected files and writes it to OUT.\n",
                          [](const Arguments& args) { return RunScramble(args, true); });

ToolCommand decodeCommand("decode", "unscrambles a file under a password or one of the system's keys",
                          std::string("usage: lantern-tool decode") + kScrambleUsage +
                              "\nUnscrambles IN and writes the plain bytes to OUT; fails on a wrong password.\n",
                          [](const Arguments& args) { return RunScramble(args, false); });

}  // namespace
}  // namespace lantern::tool
