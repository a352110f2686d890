/*
 * Settles which key material and which password a command works with. Failures come back as text
 * in `error`, and printing them is left to the caller. A key name takes precedence over a password
 * file and is looked up among the loaded keys, so LoadKeysOption has to run before ReadPassword.
 */
#include "key_option.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "crypto/key_material.h"
#include "platform/file_access.h"

namespace lantern::tool {

bool LoadKeysOption(const CommandLine& line, std::string& error) {
  const auto option = line.options.find("--keys");
  return UseKeyMaterialFile(option != line.options.end() ? option->second : DefaultKeyMaterialPath(), error);
}

bool IsStandardStream(const std::string& name) { return name == "-"; }

std::optional<std::string> ReadStandardInput(std::size_t limit) {
  std::string data;
  char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    data.append(chunk, got);
    // Tested after each chunk, so input of exactly `limit` bytes passes and at most one chunk
    // beyond it is held.
    if (data.size() > limit) return std::nullopt;
  }
  return data;
}

std::optional<std::string> ReadPassword(const PasswordSource& source, std::string& error) {
  if (!source.keyName.empty()) {
    const auto& names = KeyNames();
    if (std::find(names.begin(), names.end(), source.keyName) == names.end()) {
      error = "no key named '" + source.keyName + "' (see lantern-tool keys)";
      return std::nullopt;
    }
    return std::string(Keys().Value(source.keyName));
  }
  std::optional<std::string> text;
  if (IsStandardStream(source.file)) {
    text = ReadStandardInput(4096);
  } else {
    // A stream, so that a pipe such as <(pass show lantern) serves as well as a file.
    std::ifstream file(source.file, std::ios::binary);
    // One byte more than the 4096 allowed is asked for, so a count of 4097 marks an oversized
    // file. A shorter file sets the stream's fail bit without being an error, hence the test of
    // bad() alone.
    std::string read(4097, '\0');
    if (file && file.read(read.data(), static_cast<std::streamsize>(read.size())).gcount() <= 4096 && !file.bad()) {
      read.resize(static_cast<std::size_t>(file.gcount()));
      text = std::move(read);
    }
  }
  if (!text) {
    error = "cannot read the password file '" + source.file + "'";
    if (!IsStandardStream(source.file)) {
      const std::string why = WhyUnreadable(source.file);
      error += why.empty() ? ": it holds more than 4096 bytes" : ": " + why;
    }
    return std::nullopt;
  }
  // "abc\r\n" and "abc\n" both give "abc", while "abc\n\n" keeps one line break.
  if (!text->empty() && text->back() == '\n') text->pop_back();
  if (!text->empty() && text->back() == '\r') text->pop_back();
  if (text->empty()) {
    error = "the password is empty";
    return std::nullopt;
  }
  return text;
}

}  // namespace lantern::tool
