/*
 * Turns the arguments, the environment and the file system into a home folder and a role for this
 * run. ParseCommandLine separates options from words and joins the words into the command tail,
 * which DecideStartState classifies and rewrites; ApplyLastInstanceFunction and
 * ChapterToOpenAtStart then refine the outcome once settings are known. The home goes its own way:
 * ProcessHomeSources feeds ChooseProgramFolder, whose result SetUpHome prepares and
 * WriteFirstSettings fills. The tail is either empty or starts with one blank, and the word
 * comparisons and StartProgram rely on that form. Nothing is kept here between calls; results
 * travel in the returned structs and reference parameters.
 */
#include "shell/start_up.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "platform/shell.h"
#include "platform/ui.h"

namespace lantern {
namespace {

namespace fs = std::filesystem;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 can be where char is signed.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The size check comes first: for a text shorter than the ending the subtraction would wrap round
// and substr would throw.
bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Removes blanks and tabs only. The result is a view into the caller's text, so that text must
// outlive it; callers that keep the result copy it into a std::string.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Normalizes by text alone, so symbolic links are not resolved: "/home/ann/../bob" becomes
// "/home/bob/". Callers append names directly to the result and depend on the closing slash.
std::string AsFolder(const fs::path& path) {
  std::string folder = path.lexically_normal().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// An absolute path comes back unchanged; anything else is put after the current folder without
// being normalized, so ".." parts stay in it.
std::string Absolute(const std::string& path, const std::string& currentFolder) {
  if (!path.empty() && path.front() == '/') return path;
  return (fs::path(currentFolder) / path).string();
}

// A tail: one blank, then the text.
std::string AfterBlank(std::string_view text) {
  std::string tail;
  tail.reserve(text.size() + 1);
  tail += ' ';
  tail += text;
  return tail;
}

// Eight characters are enough to hold "https:/" with its seven, and a shorter text is simply taken
// whole. One slash after the scheme suffices here, because HelpPageAddress supplies the second.
bool IsWebAddress(std::string_view text) {
  std::string lower = Lower(text.substr(0, 8));
  return lower.rfind("http:/", 0) == 0 || lower.rfind("https:/", 0) == 0;
}

// The copied files and folders become the user's own to change (installed
// resources are often read-only, and the example chapter is studied and
// saved) and nobody else's to read: folders 0700, files 0600.
void MakePrivate(const fs::path& path) {
  std::error_code ignored;
  // Folders need the execute bit so that their owner can enter them; files get read and write
  // only.
  auto privateMode = [](bool folder) {
    return folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
  };
  fs::permissions(path, privateMode(fs::is_directory(path, ignored)), fs::perm_options::replace, ignored);
  // A single file, such as a copied chapter, is finished here; only a folder is walked.
  if (!fs::is_directory(path, ignored)) return;
  for (const auto& entry : fs::recursive_directory_iterator(path, ignored)) {
    // fs::permissions follows symbolic links, so without this test the mode of a link's target,
    // perhaps outside the copied folder, would be changed.
    if (entry.is_symlink(ignored)) continue;
    // The iterator enters a folder only on its next step, so a folder copied without write or
    // search permission has its new mode before its contents are visited.
    fs::permissions(entry.path(), privateMode(entry.is_directory(ignored)), fs::perm_options::replace, ignored);
  }
}

// Takes group and other users' access away from the home and from everything
// of this user's in it (symbolic links are not followed). True when the home
// was open to them.
bool CloseHome(const fs::path& home) {
  struct stat info {};
  // 077 covers all rights of group and others: 0755 & 077 is 055, so the home counts as open,
  // while 0700 gives 0. A home already closed returns here and its contents are not examined.
  if (::stat(home.c_str(), &info) != 0 || (info.st_mode & 077) == 0) return false;
  ::chmod(home.c_str(), info.st_mode & 0700);
  std::error_code error;
  const fs::recursive_directory_iterator end;
  // Stepping with increment(error) reports a failure in `error`, where ++ would throw. The walk
  // stops at the first error, and what was changed up to then stays changed.
  for (auto entry = fs::recursive_directory_iterator(home, error); !error && entry != end; entry.increment(error)) {
    // lstat looks at the link itself, which lets links be skipped before chmod could follow them
    // to a target elsewhere. Entries owned by another user are left alone.
    if (::lstat(entry->path().c_str(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != ::getuid()) continue;
    // The mask keeps the owner's rights and the set-id and sticky bits, so 0644 becomes 0600 and
    // 02755 becomes 02700.
    if ((info.st_mode & 077) != 0) ::chmod(entry->path().c_str(), info.st_mode & 07700);
  }
  return true;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new state lacks a name. "unknown" is
// reached only by a value outside the enumerators, such as 6.
std::string_view StartStateName(StartState state) {
  switch (state) {
    case StartState::Undecided: return "undecided";
    case StartState::PicturePage: return "patient picture page";
    case StartState::TextPage: return "patient text page";
    case StartState::StudyProgram: return "study program";
    case StartState::HelpBrowser: return "help browser";
    case StartState::SuiteStart: return "suite start";
    case StartState::Install: return "install";
    case StartState::Uninstall: return "uninstall";
  }
  return "unknown";
}

// Reads the arguments from left to right and stops at the first error. Fields may already be
// filled by then, even with the rejected value, so the caller must look at `error` before using
// the others. When an option is repeated, the last value counts.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size() && line.error.empty(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument are too short to be options and count as words.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      words.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = argument;
    std::optional<std::string> value;
    // Only long options can carry their value after "=". The split is at the first one, so
    // "--home=a=b" gives the name "--home" and the value "a=b".
    if (auto equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // Prefers the value after "=", otherwise consumes the next argument. Advancing `i` keeps that
    // argument from being read again as an option or a word, even when it begins with "-".
    auto takeValue = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < arguments.size()) return arguments[++i];
      line.error = "The option " + name + " needs a value.";
      return std::nullopt;
    };
    if (name == "--help" || name == "-h") {
      line.help = true;
    } else if (name == "--version") {
      line.version = true;
    } else if (name == "--no-browser") {
      line.noBrowser = true;
    } else if (name == "--home") {
      if (auto home = takeValue()) {
        if (home->empty()) line.error = "The option --home needs a folder.";
        line.home = *home;
      }
    } else if (name == "--browser") {
      if (auto browser = takeValue()) {
        if (browser->empty()) line.error = "The option --browser needs a command.";
        line.browser = *browser;
      }
    } else if (name == "--keys") {
      if (auto keys = takeValue()) {
        if (keys->empty()) line.error = "The option --keys needs a file.";
        line.keys = *keys;
      }
    } else if (name == "--port") {
      if (auto port = takeValue()) {
        int number = 0;
        auto [end, problem] = std::from_chars(port->data(), port->data() + port->size(), number);
        // from_chars stops at the first character that does not fit, so the end must be checked
        // too: "8080x" parses as 8080 but leaves the "x" and is refused. An empty value or one too
        // large for an int is reported in `problem`.
        if (problem != std::errc() || end != port->data() + port->size() || number < 1 || number > 65535) {
          line.error = "The port must be a number from 1 to 65535, not '" + *port + "'.";
        }
        line.port = number;
      }
    } else {
      line.error = "Unknown option '" + argument + "'.";
    }
  }
  // Each word gets one blank in front, so "TextPage" becomes " TextPage". The two words "My" and
  // "Botany.tkb" give the same tail as the single argument "My Botany.tkb".
  for (const auto& word : words) {
    line.commandTail += ' ';
    line.commandTail += word;
  }
  return line;
}

// This text is kept by hand: an option added to or changed in ParseCommandLine needs its line here
// as well.
std::string CommandLineHelp() {
  return "usage: lantern [OPTIONS] [WORD | CHAPTER | HELP PAGE]\n"
         "\n"
         "Starts Lantern in the role that the words choose:\n"
         "  (nothing)          the suite's start, or Quillstone when the installation\n"
         "                     chose it\n"
         "  Thinket            Quillstone, the study program, with the example chapter\n"
         "  CHAPTER.tkb        Quillstone with that chapter (.tke: import it,\n"
         "                     .tkf: the chapter of that file store)\n"
         "  Tessar             the suite's start (its options box is not built yet:\n"
         "                     Quillstone opens)\n"
         "  TextPage, PicturePage   a page of Tessar, the patient-controlled medical\n"
         "                     record (not built yet)\n"
         "  help files/PAGE    a help page of the home; any other word, web address or\n"
         "                     page file is for the help browser (not built yet)\n"
         "  Install, Uninstall [ARG]   installation tasks\n"
         "\n"
         "Options:\n"
         "  --home DIR         the Lantern home: settings, users, progress, generated\n"
         "                     pages (default $LANTERN_HOME, else $XDG_DATA_HOME/lantern,\n"
         "                     else ~/.local/share/lantern)\n"
         "  --keys FILE        the key material (default $LANTERN_KEYS, else the installed one)\n"
         "  --port N           the port of the user interface on 127.0.0.1\n"
         "  --browser COMMAND  the browser that shows the user interface\n"
         "  --no-browser       only print the address of the user interface\n"
         "  --help             this text\n"
         "  --version          the version\n"
         "  --                 all that follows is a word or a path, even with a leading -\n";
}

// When the current folder cannot be determined, current_path gives an empty path and the result is
// "/".
std::string CurrentFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

HomeSources ProcessHomeSources(const std::string& option) {
  // getenv gives null for an unset variable, and a std::string must not be built from null. Unset
  // and empty variables therefore look the same to ChooseProgramFolder.
  const auto environment = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  // The values are matched to the fields by position, so this order must follow the declaration of
  // HomeSources.
  return {option, environment("LANTERN_HOME"), environment("XDG_DATA_HOME"), environment("HOME"), CurrentFolder()};
}

// The first usable source wins and later ones are not consulted. With only HOME set to "/home/ann"
// the result is "/home/ann/.local/share/lantern/". The folder need not exist yet; SetUpHome makes
// it.
std::string ChooseProgramFolder(const HomeSources& sources) {
  if (!sources.option.empty()) return AsFolder(Absolute(sources.option, sources.currentFolder));
  if (!sources.lanternHome.empty()) return AsFolder(Absolute(sources.lanternHome, sources.currentFolder));
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (!sources.xdgDataHome.empty() && sources.xdgDataHome.front() == '/') {
    return AsFolder(fs::path(sources.xdgDataHome) / "lantern");
  }
  if (!sources.userHome.empty() && sources.userHome.front() == '/') {
    return AsFolder(fs::path(sources.userHome) / ".local/share/lantern");
  }
  return "";
}

// Failures to make, recognize or write the home end with `error` set and `ok` false. Failures
// while copying resources do not: the home is usable without them, and `copied` lists what
// arrived.
HomeSetUp SetUpHome(const std::string& programFolder, const std::string& resourceFolder) {
  HomeSetUp result;
  fs::path home = fs::path(programFolder).lexically_normal();
  // The closing slash leaves an empty last part, and parent_path removes it: "/home/ann/lantern/"
  // becomes "/home/ann/lantern". Without this step the parent_path below would name the home
  // itself instead of the folder above it.
  if (home.has_filename() == false) home = home.parent_path();
  std::error_code error;
  if (!fs::exists(home, error)) {
    // Missing parent folders are made with the usual modes; only the home itself is set to 0700.
    // Each step runs only if the one before succeeded, so `error` keeps the first failure for the
    // message.
    fs::create_directories(home.parent_path(), error);
    if (!error) fs::create_directory(home, error);
    if (!error) fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) {
      result.error = "cannot make the folder '" + home.string() + "': " + error.message();
      return result;
    }
  } else if (!fs::is_directory(home, error)) {
    result.error = "'" + home.string() + "' is not a folder";
    return result;
  } else {
    result.closed = CloseHome(home);
  }
  // A home that cannot be written would lose every setting and all progress.
  std::string probe = (home / ".lantern-write-test").string();
  if (!TheFiles().WriteAtomic(probe, "")) {
    result.error = "cannot write in the folder '" + home.string() + "'";
    return result;
  }
  fs::remove(probe, error);

  // The settings file alone decides this, so an existing folder without "mcf.ini" also counts as a
  // first start. That is why the copies below skip files that are already there.
  result.firstStart = !fs::exists(home / "mcf.ini", error);
  // The default user's progress folder: a user can be chosen only when it exists.
  if (result.firstStart) fs::create_directories(home / "users" / "_Anonymous_User", error);
  if (result.firstStart && !resourceFolder.empty()) {
    fs::path resources(resourceFolder);
    fs::path help = resources / "help files";
    if (fs::is_directory(help, error)) {
      fs::copy(help, home / "help files", fs::copy_options::recursive | fs::copy_options::skip_existing, error);
      if (!error) {
        MakePrivate(home / "help files");
        result.copied.push_back("help files");
      }
    }
    // The example chapters are built into "example".
    for (const fs::path& folder : {resources, resources / "example"}) {
      // If the folder is missing, the iterator made with an error code equals the end and the loop
      // body does not run.
      for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        std::string lower = Lower(name);
        if (!entry.is_regular_file(error) || !(EndsWith(lower, ".tkb") || EndsWith(lower, ".tkf"))) continue;
        std::error_code copyError;
        // copy_file gives false when the target already exists, so such a file keeps its content
        // and mode and is not listed. It also means that for a name present in both folders the
        // one directly in the resources wins.
        if (fs::copy_file(entry.path(), home / name, fs::copy_options::skip_existing, copyError)) {
          MakePrivate(home / name);
          result.copied.push_back(name);
        }
      }
    }
  }
  result.ok = true;
  return result;
}

// The settings come first because the user list is looked up in the `UserListDir` they hold. If
// either the settings or the list cannot be changed, `ok` stays false.
FirstSettings WriteFirstSettings(const std::string& programFolder, Settings& settings, UserList& users) {
  FirstSettings result;
  if (!ChangeSettings(programFolder, [](Settings&) {}, &settings)) return result;
  // `programFolder` must end with "/", as ChooseProgramFolder returns it, since "users/" is
  // appended directly.
  const UserRecord defaultUser{"_Anonymous_User", "", "", programFolder + "users/"};
  UsersChange change = ChangeUsers(
      settings.UserListDir,
      [&](UserList& list) {
        // Noted before the default user is added; afterwards the list would never be empty.
        result.keptUsers = !list.users.empty();
        if (list.users.empty()) list.users.push_back(defaultUser);
      },
      &users);
  if (change == UsersChange::Failed) return result;
  result.unreadableUsers = change == UsersChange::Unreadable;
  // The default user is put only into the caller's list in memory, and the start goes on with `ok`
  // true.
  if (result.unreadableUsers) users.users = {defaultUser};
  result.ok = true;
  return result;
}

// Works in stages on one tail: exact words, then file endings, then help pages for whatever is
// still undecided, and the suite's start for an empty tail. Words are compared with their leading
// blank and in their exact case.
StartDecision DecideStartState(std::string commandTail, const std::string& programFolder,
                               const std::string& currentFolder) {
  StartDecision decision;
  // A reference into the result, so each rewrite below is already in the decision when the
  // function returns early.
  std::string& tail = decision.commandTail;
  tail = std::move(commandTail);
  if (Trim(tail).empty()) tail.clear();  // only blanks: a start without words
  // ".TKB" counts as ".tkb".
  if (tail.size() > 4) {
    // Lowers the last three characters in place, so " Botany.TKB" becomes " Botany.tkb" and the
    // ending tests below match.
    for (std::size_t i = tail.size() - 3; i < tail.size(); ++i) {
      tail[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(tail[i])));
    }
  }

  if (!tail.empty()) {
    // In this order; a later match overwrites an earlier one.
    if (tail == " Thinket") decision.startState = StartState::StudyProgram;
    if (tail == " TextPage") decision.startState = StartState::TextPage;
    if (tail == " PicturePage") decision.startState = StartState::PicturePage;
    if (tail == " Install") decision.startState = StartState::Install;
    // Compares the first ten characters, blank included. " Uninstall" alone clears the tail and so
    // ends as the suite's start with `uninstallRequested` set; with more text after it, the role
    // is Uninstall and the tail is kept.
    if (tail.compare(0, 10, " Uninstall") == 0) {
      if (tail == " Uninstall") {
        tail.clear();
        decision.uninstallRequested = true;
        ShowMessage("Setting up to start Uninstall of Quillstone");
      } else {
        decision.startState = StartState::Uninstall;
      }
    }
    if (tail == " Tessar") decision.startState = StartState::SuiteStart;
    if (EndsWith(tail, ".oxl")) {
      ShowMessage("The file you have selected is a OXLO \n(Patient Controlled Medical Record)\n, which is usually "
                  "viewed with the 'Tessar Program'.\n\nCannot view a OXLO (Patient Controlled Medical Record) \n "
                  "with the 'Tessar' Program before Logging On to it.\n\n If you wish to view this patient's "
                  "Emergency Contact Details,\n Start up 'Tessar Suite',\n THEN Log on in the usual mannor",
                  "", Buttons::Ok, Icon::Information);
      decision.endProgram = true;
      return decision;
    }
    // A ".tke" tail keeps its ending, while ".tkf" is exchanged for ".tkb": " Botany.tkf" stands
    // for the chapter " Botany.tkb".
    bool chapter = EndsWith(tail, ".tkb") || EndsWith(tail, ".tke");
    if (EndsWith(tail, ".tkf")) {
      tail.replace(tail.size() - 4, 4, ".tkb");
      chapter = true;
    }
    // With the current folder "/home/ann/", " Botany.tkb" becomes " /home/ann/Botany.tkb".
    if (chapter) {
      decision.startState = StartState::StudyProgram;
      // The chapter is opened later, possibly from another folder: keep it absolute.
      tail = AfterBlank(Absolute(std::string(Trim(tail)), currentFolder));
    }
  }

  if (!tail.empty() && decision.startState == StartState::Undecided) {
    // The help folder is written in any case on the command line; on Linux its
    // name is matched exactly, so the folder's own spelling is put in.
    if (Lower(tail).rfind(" help files", 0) == 0) tail = AfterBlank(programFolder + "help files" + tail.substr(11));
    // Cannot be empty, because a tail of blanks was cleared at the start; page.front() below
    // depends on that.
    std::string page(Trim(tail));
    std::error_code error;
    // A relative page is tested against the process's own working folder, so `currentFolder` must
    // name that same folder for the absolute path made below to be the file found here.
    bool exists = fs::is_regular_file(page, error);
    if (page.front() == '/' && Lower(page).find("help files") != std::string::npos && !exists) {
      ShowMessage("Unable to find help file - suggest that in the help files present, \nthat you scroll to the "
                  "bottom and select 'Help files' for Update from website.\n\nThe help files you download from "
                  "the website have the potential\n to be bigger and more up to date \nthan the ones "
                  "distributed.",
                  "Information re: Bigger Help Files");
      decision.endProgram = true;
      return decision;
    }
    // Every other tail is a page for the help browser, which shows what it
    // finds there; a page file given from the current folder is made absolute.
    if (exists) tail = AfterBlank(Absolute(page, currentFolder));
    decision.startState = StartState::HelpBrowser;
  }

  // Reached with an empty tail after a start without words or after a bare " Uninstall".
  if (tail.empty()) decision.startState = StartState::SuiteStart;
  return decision;
}

std::string HelpPageAddress(std::string_view commandTail) {
  std::string page(Trim(commandTail));
  if (IsWebAddress(page)) {
    // IsWebAddress has matched, so there is a colon. For "http:" it is at 4 and `afterScheme` is
    // 5; if two slashes do not follow there, one is inserted in front of the first.
    const std::size_t afterScheme = page.find(':') + 1;
    if (page.compare(afterScheme, 2, "//") != 0) page.insert(afterScheme, "/");
  }
  return page;
}

void ApplyLastInstanceFunction(StartDecision& decision, int lastInstanceFunction) {
  if (decision.commandTail.empty() && lastInstanceFunction == 3) decision.startState = StartState::StudyProgram;
}

std::string ChapterToOpenAtStart(StartValues& start, const Settings& settings) {
  // The name is returned without checking that the file exists. A ".tkf" given by the user arrives
  // here as ".tkb", because DecideStartState has already exchanged the ending.
  if (EndsWith(start.commandTail, ".tkb")) return std::string(Trim(start.commandTail));
  const std::string& last = settings.LastChapterOpenedFullFilename;
  if (!start.commandTail.empty() || start.uninstallRequested || !settings.OpenLastChapterandCardOnOpeningTF ||
      last.empty()) {
    return "";
  }
  if (last.find("Example_First_Time_User.tkb") != std::string::npos) {
    // A card recorded in the tutorial means it was finished with; a blank
    // record (anything sorting at or before ")") means it was left part-way.
    if (settings.sLastCardOpened > ")") return "";
    if (ShowMessage("Do you wish to continue reviewing the tutorial where you left off ??", "Continue Tutorial?",
                    Buttons::YesNo) != Answer::Yes) {
      return "";
    }
  }
  // Looked at, not opened: a FIFO or device left under the last chapter's
  // name would block the start for ever.
  std::error_code statError;
  if (!std::filesystem::is_regular_file(last, statError)) return "";
  start.commandTail = AfterBlank(last);
  return last;
}

// Hands on the home and the key file as options, so the new copy works on the same data. True
// means that the shell reported no error.
bool StartProgram(const StartValues& start, std::string_view commandTail) {
  std::vector<std::string> arguments = {"--home", start.programFolder};
  if (!start.keyFile.empty()) {
    arguments.push_back("--keys");
    arguments.push_back(start.keyFile);
  }
  std::string_view word = commandTail;
  // Drops just the one blank that belongs to the tail's form; ParseCommandLine in the new copy
  // puts it back, so the tail arrives unchanged, with any blanks inside it.
  if (!word.empty() && word.front() == ' ') word.remove_prefix(1);
  if (!word.empty()) {
    // After "--" a path that begins with "-" stays a path.
    arguments.push_back("--");
    arguments.emplace_back(word);
  }
  StartError error = TheShell().StartProgram(start.programFile, arguments);
  if (error == StartError::None) return true;
  // The command as the message has always shown it: the program, a blank, the tail.
  ShowMessage("WinExe failure -> '" + start.programFile + " " + std::string(commandTail) + "'");
  // StartError::None has already returned above, so `default` stands for the remaining reasons
  // that have no text of their own.
  switch (error) {
    case StartError::FileNotFound: ShowMessage("File not found"); break;
    case StartError::PathNotFound: ShowMessage("Path not found"); break;
    case StartError::BadFormat: ShowMessage("Bad format"); break;
    case StartError::OutOfResources: ShowMessage("system out of memory or resources"); break;
    default: ShowMessage("other error"); break;
  }
  return false;
}

}  // namespace lantern
