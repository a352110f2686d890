// FileChooser: the folder browsing behind the file and folder choosers.
//
// A chooser shown in the browser cannot read the disk, so the program lists
// the folders for it and checks what the person picks. This model does that,
// for one chooser: where it starts, the listing of a folder (folders before
// files, each sorted by name, with sizes and dates), the filters of the call,
// hidden files on request, and the check of the picked file or folder.
//
// What the person cannot read is not listed. Symbolic links are neither
// listed nor followed, and a typed path that holds ".." or leads through a
// link is refused with a message: what the chooser shows is always the real
// place of the file that the program will read or replace. Every refusal is a
// message for the person, and the chooser stays open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace lantern {

enum class ChooserMode { Open, Save, Folder };

struct ChooserEntry {
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;  // files only
  std::string modified;    // "2026-12-15 14:03", local time
  bool operator==(const ChooserEntry&) const = default;
};

struct ChooserListing {
  std::string folder;  // absolute, without a trailing "/" (except the root)
  std::string parent;  // the folder above; empty at the root
  std::vector<ChooserEntry> entries;
};

// A listing, or the message that says why there is none.
struct ChooserResult {
  std::optional<ChooserListing> listing;
  std::string message;
};

// What came of a pick: the chosen path, or a message (the chooser stays
// open), or, on saving over an existing file, the question to ask first.
struct ChooserPick {
  std::optional<std::string> path;
  std::string message;
  std::string confirm;
};

class FileChooser {
 public:
  // home and working: the person's home folder and the program's working
  // folder, absolute.
  FileChooser(ChooserMode mode, std::vector<FileFilter> filters, std::string home, std::string working);

  // Lists the folder named by typed (absolute, "~", "~/..." or relative to
  // from). filter: an index into the filters, or -1 for every file.
  ChooserResult List(std::string_view from, std::string_view typed, int filter, bool hidden) const;

  // Checks the person's pick of name in folder (a folder that List gave).
  // For saving, a name without an extension gets the first one of the
  // filter; replace says the person agreed to replace an existing file. For
  // the folder chooser an empty name picks the folder itself.
  ChooserPick Pick(std::string_view folder, std::string_view name, int filter, bool replace) const;

  // The absolute folder that typed names; no value (and the message) when it
  // cannot be had.
  std::optional<std::string> Resolve(std::string_view from, std::string_view typed, std::string& message) const;

  const std::vector<FileFilter>& filters() const { return filters_; }

 private:
  bool Matches(const std::string& name, int filter) const;

  ChooserMode mode_;
  std::vector<FileFilter> filters_;
  std::string home_;
  std::string working_;
};

}  // namespace lantern
