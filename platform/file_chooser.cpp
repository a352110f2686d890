/*
 * Turns what a person types or picks into a checked absolute path, or into a message that says why
 * not. Listing and picking both go through Resolve first, which walks the folder from the root;
 * listing then reads and filters the entries, while picking examines one name in that folder. The
 * methods are const and remember nothing between calls, so a pick checks the disk afresh. Saving
 * over an existing file takes two calls: the first returns the question, the second passes replace
 * as true.
 */
#include "platform/file_chooser.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>

#include "platform/file_access.h"

namespace lantern {
namespace {

// A NUL would end the name where the system reads it, so that the file
// checked would not be the file named.
constexpr const char* kNoNulMessage = "A name cannot hold the character NUL.";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, hence the cast to unsigned char. Bytes are folded
  // singly, so a multi-byte UTF-8 letter is not folded as a letter.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Join(const std::string& folder, std::string_view name) {
  // The root already ends in a slash; without this case "/" and "etc" would give "//etc".
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

std::string LocalStamp(time_t seconds) {
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// The message for a symbolic link met on the way, naming where it leads.
std::string LinkMessage(const std::string& path) {
  std::error_code error;
  // canonical follows the whole chain of links and fails on a dangling link or a loop; the message
  // then leaves the target out.
  std::filesystem::path target = std::filesystem::canonical(path, error);
  return Quoted(path) + " is a symbolic link, which the chooser does not follow" +
         (error ? std::string(".") : "; it leads to " + Quoted(target.string()) + ".");
}

std::string NoPermissionToRead(const std::string& folder) {
  return "You have no permission to read the folder " + Quoted(folder) + ".";
}

bool Readable(const std::string& path, bool folder) {
  // AT_EACCESS asks for the effective user, as a real open would. A folder needs read permission
  // to list its names and search permission to reach what they name.
  return ::faccessat(AT_FDCWD, path.c_str(), folder ? (R_OK | X_OK) : R_OK, AT_EACCESS) == 0;
}

}  // namespace

FileChooser::FileChooser(ChooserMode mode, std::vector<FileFilter> filters, std::string home, std::string working)
    : mode_(mode), filters_(std::move(filters)), home_(std::move(home)), working_(std::move(working)) {}

std::optional<std::string> FileChooser::Resolve(std::string_view from, std::string_view typed,
                                                std::string& message) const {
  if (typed.find('\0') != std::string_view::npos) {
    message = kNoNulMessage;
    return std::nullopt;
  }
  std::string path;
  // With home "/home/a", "~/b" becomes "/home/a/b"; "~b" is no home form and is taken as a plain
  // name under from.
  if (typed.empty()) {
    path = std::string(from);
  } else if (typed == "~" || typed.starts_with("~/")) {
    path = home_ + std::string(typed.substr(1));
  } else if (typed.starts_with("/")) {
    path = std::string(typed);
  } else {
    path = std::string(from) + "/" + std::string(typed);
  }
  if (!path.starts_with("/")) path = working_ + "/" + path;
  // Walk the path from the root, one part at a time, so that every link and
  // every missing part is named as the person wrote it.
  std::string walked = "/";
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    const std::string name = part.string();
    // Iterating over a path yields "/" for the root and an empty part for a trailing slash, so
    // "/a/./b/" is walked as "/a", then "/a/b".
    if (name.empty() || name == "/" || name == ".") continue;
    if (name == "..") {
      message = "A path with \"..\" is not followed; use \"Up\" to go to the folder above.";
      return std::nullopt;
    }
    walked = Join(walked, name);
    struct stat info {};
    // lstat looks at the link itself; stat would follow it, and the link check below would not see
    // it.
    if (::lstat(walked.c_str(), &info) != 0) {
      // EACCES means that the folder above may not be searched, so that one is named: for "/a/b"
      // the message speaks of "/a".
      message = errno == EACCES ? NoPermissionToRead(walked.substr(0, walked.rfind('/')))
                                : "The folder " + Quoted(walked) + " does not exist.";
      return std::nullopt;
    }
    if (S_ISLNK(info.st_mode)) {
      message = LinkMessage(walked);
      return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
      message = Quoted(walked) + " is not a folder.";
      return std::nullopt;
    }
  }
  return walked;
}

bool FileChooser::Matches(const std::string& name, int filter) const {
  // An index outside the filters, such as -1, lets any name through.
  if (filter < 0 || filter >= static_cast<int>(filters_.size())) return true;
  const std::string lower = Lower(name);
  for (const std::string& extension : filters_[static_cast<std::size_t>(filter)].extensions) {
    if (extension.empty() || extension == "*" || extension == ".*") return true;
    // This compares endings, not the part after the last dot, so ".gz" and ".tar.gz" both match
    // "A.TAR.GZ".
    if (lower.ends_with(Lower(extension))) return true;
  }
  return false;
}

ChooserResult FileChooser::List(std::string_view from, std::string_view typed, int filter, bool hidden) const {
  ChooserResult result;
  std::optional<std::string> folder = Resolve(from, typed, result.message);
  if (!folder) return result;
  DIR* stream = Readable(*folder, true) ? ::opendir(folder->c_str()) : nullptr;
  if (stream == nullptr) {
    result.message = NoPermissionToRead(*folder);
    return result;
  }
  ChooserListing listing;
  listing.folder = *folder;
  if (*folder != "/") {
    // "/a/b" gives "/a"; for "/a" the slash is at 0 and substr would give an empty parent, which
    // stands for the root.
    std::size_t slash = folder->rfind('/');
    listing.parent = slash == 0 ? "/" : folder->substr(0, slash);
  }
  while (const dirent* item = ::readdir(stream)) {
    const std::string name = item->d_name;
    if (name == "." || name == ".." || (!hidden && name.starts_with("."))) continue;
    const std::string path = Join(*folder, name);
    struct stat info {};
    // An entry can vanish between readdir and lstat; it is skipped, and the listing goes on.
    if (::lstat(path.c_str(), &info) != 0) continue;
    ChooserEntry entry;
    entry.name = name;
    entry.folder = S_ISDIR(info.st_mode);
    // Links, devices, pipes and what the person cannot read stay out.
    if (!entry.folder && !S_ISREG(info.st_mode)) continue;
    if (!Readable(path, entry.folder)) continue;
    // Folders pass whatever the filter, so that the person can still browse through them.
    if (!entry.folder && (mode_ == ChooserMode::Folder || !Matches(name, filter))) continue;
    if (!entry.folder) entry.size = static_cast<std::uint64_t>(info.st_size);
    entry.modified = LocalStamp(info.st_mtime);
    listing.entries.push_back(std::move(entry));
  }
  ::closedir(stream);
  std::sort(listing.entries.begin(), listing.entries.end(), [](const ChooserEntry& a, const ChooserEntry& b) {
    if (a.folder != b.folder) return a.folder;
    const std::string la = Lower(a.name), lb = Lower(b.name);
    // Names that differ just in case, such as "README" and "readme", fall back to byte order, so
    // their order does not depend on readdir.
    return la != lb ? la < lb : a.name < b.name;
  });
  result.listing = std::move(listing);
  return result;
}

ChooserPick FileChooser::Pick(std::string_view folderText, std::string_view name, int filter, bool replace) const {
  ChooserPick pick;
  std::optional<std::string> folder = Resolve("/", folderText, pick.message);
  if (!folder) return pick;
  if (mode_ == ChooserMode::Folder) {
    // Here name may be a whole path, relative to the folder, absolute or starting with "~", and it
    // gets the same walk as a typed folder.
    std::optional<std::string> chosen = name.empty() ? folder : Resolve(*folder, name, pick.message);
    if (!chosen) return pick;
    if (!Readable(*chosen, true)) {
      pick.message = NoPermissionToRead(*chosen);
      return pick;
    }
    pick.path = chosen;
    return pick;
  }
  if (name.empty() || name == "." || name == "..") {
    pick.message = mode_ == ChooserMode::Open ? "Choose a file to open." : "Type a name for the file.";
    return pick;
  }
  if (name.find('\0') != std::string_view::npos) {
    pick.message = kNoNulMessage;
    return pick;
  }
  // A slash would lead into folders that Resolve has not walked, past its refusal of links and
  // "..".
  if (name.find('/') != std::string_view::npos) {
    pick.message = "A file name cannot hold \"/\"; choose its folder first.";
    return pick;
  }
  std::string fileName(name);
  // The extension is added before the disk is looked at, so the checks below concern the final
  // name. With ".txt" first in the filter, "notes" becomes "notes.txt", while "v1.2" already holds
  // a dot and stays. Wildcards and a bare "." are passed over.
  if (mode_ == ChooserMode::Save && fileName.find('.') == std::string::npos && filter >= 0 &&
      filter < static_cast<int>(filters_.size())) {
    for (const std::string& extension : filters_[static_cast<std::size_t>(filter)].extensions) {
      if (extension.starts_with(".") && extension.size() > 1 && extension != ".*") {
        fileName += extension;
        break;
      }
    }
  }
  const std::string path = Join(*folder, fileName);
  struct stat info {};
  const bool exists = ::lstat(path.c_str(), &info) == 0;
  // This must come before WhyUnreadable and MayReplaceFile, which follow links and would judge the
  // target instead.
  if (exists && S_ISLNK(info.st_mode)) {
    pick.message = LinkMessage(path);
    return pick;
  }
  if (mode_ == ChooserMode::Open) {
    std::string why = WhyUnreadable(path);
    if (!why.empty()) {
      pick.message = Quoted(path) + " cannot be opened: " + why + ".";
      return pick;
    }
    pick.path = path;
    return pick;
  }
  if (exists) {
    if (!S_ISREG(info.st_mode)) {
      pick.message = Quoted(path) + " cannot be replaced: " + WhyUnreadable(path) + ".";
      return pick;
    }
    // Checked before the question, so that nobody is asked to agree to a replacement that would
    // then be refused; it runs again on the call that carries the agreement.
    if (!MayReplaceFile(path)) {
      pick.message = Quoted(path) + " cannot be replaced: you have no permission to write it.";
      return pick;
    }
    if (!replace) {
      pick.confirm = Quoted(fileName) + " already exists in " + Quoted(*folder) + ".\nDo you want to replace it?";
      return pick;
    }
  } else if (::faccessat(AT_FDCWD, folder->c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    pick.message = "You have no permission to save in the folder " + Quoted(*folder) + ".";
    return pick;
  }
  pick.path = path;
  return pick;
}

}  // namespace lantern
