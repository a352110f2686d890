// Start-up: the command line, the Lantern home and the choice of role.
//
// Lantern is one program that plays several roles; the words after the
// program's name decide which. On Linux the arguments are joined, each after
// one blank, into the `CommandTail` (" Thinket", " /home/ann/Botany.tkb"),
// after the Linux options (--home, --port, --browser, --no-browser, --help,
// --version) have been taken out. The `ProgramFolder` is the Lantern home,
// where the settings, the user list, the users' progress folders and the
// generated pages live; it is made on first start, which plays the install
// role.
//
// Everything here is a pure function of its arguments except SetUpHome
// (folders and files) and StartProgram (the Shell and the Ui).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/settings.h"
#include "shell/user_list.h"

namespace lantern {

// The role of this copy of the program, decided once at start.
enum class StartState {
  Undecided = 0,
  PicturePage = 1,   // patient record picture page
  TextPage = 2,      // patient record text page
  StudyProgram = 3,  // the study window
  HelpBrowser = 4,   // a help page in a plain browser window
  SuiteStart = 5,    // the suite's options box
  Install = 7,
  Uninstall = 8,
};
std::string_view StartStateName(StartState state);

// The program-wide start values, set once by start-up and read everywhere.
struct StartValues {
  std::string programFile;    // the lantern program that further copies are started from
  std::string programFolder;  // the home, ending with "/"
  std::string keyFile;        // the key material given with --keys (passed on to further copies)
  std::string commandTail;    // with its leading blank; empty for a start without words
  StartState startState = StartState::Undecided;
  bool uninstallRequested = false;
  bool floatCardsWaiting = false;
};

// The command line as given to the program.
struct CommandLine {
  std::string home;        // --home DIR (empty: not given)
  int port = 0;            // --port N (0: any free port)
  bool noBrowser = false;  // --no-browser: only print the address
  std::string browser;     // --browser COMMAND
  std::string keys;        // --keys FILE: the key material in place of $LANTERN_KEYS or the shipped one
  bool help = false;
  bool version = false;
  std::string commandTail;
  std::string error;       // a word that cannot be used; the program says so and ends
};
// Options may stand anywhere before a lone "--"; everything else (and all
// after "--") makes up the tail.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
// The text of --help.
std::string CommandLineHelp();

// Where the home may come from, strongest first.
struct HomeSources {
  std::string option;       // --home
  std::string lanternHome;  // $LANTERN_HOME
  std::string xdgDataHome;  // $XDG_DATA_HOME (used only when absolute)
  std::string userHome;     // $HOME
  std::string currentFolder;  // makes a relative --home or $LANTERN_HOME absolute
};
// The home as a `ProgramFolder` (absolute, ending with "/"), or empty when
// none can be worked out.
std::string ChooseProgramFolder(const HomeSources& sources);
// This process's current folder, ending with "/".
std::string CurrentFolder();
// The sources as this process has them: `option` (--home), its environment
// and its current folder.
HomeSources ProcessHomeSources(const std::string& option);

// What SetUpHome did.
struct HomeSetUp {
  bool ok = false;
  bool firstStart = false;          // no settings file was there: the install role
  bool closed = false;              // the home was open to other users and has been closed
  std::vector<std::string> copied;  // what was copied from the installed resources
  std::string error;                // why the home cannot be used
};
// Makes the home (0700) when it is missing and checks that it can be written.
// A home that group or other users can enter is closed: the folder becomes
// 0700 and everything of this user's in it loses their access (`closed`).
// On first start (no "mcf.ini" there yet) copies the "help files" folder and
// the chapters (".tkb", ".tkf") found in `resourceFolder` (private: folders
// 0700, files 0600); whatever is absent there is skipped and nothing already
// in the home is replaced. The first settings are written by the caller
// (WriteFirstSettings).
HomeSetUp SetUpHome(const std::string& programFolder, const std::string& resourceFolder);

// The first settings of a home that has none, read back into `settings`
// (another copy may have written them meanwhile). A user list already in the
// home, left there when the settings were moved away, is kept as it stands;
// when there is none, it is made with the default user. `users` receives the
// list; one that cannot be read is left untouched (`unreadableUsers`) and
// only the default user is known.
struct FirstSettings {
  bool ok = false;
  bool keptUsers = false;
  bool unreadableUsers = false;
};
FirstSettings WriteFirstSettings(const std::string& programFolder, Settings& settings, UserList& users);

// The decision of the role from the command tail.
struct StartDecision {
  StartState startState = StartState::Undecided;
  std::string commandTail;  // as rewritten (lowered ending, ".tkf" to ".tkb", absolute paths)
  bool uninstallRequested = false;
  bool endProgram = false;  // a message has been shown and the program ends
};
// Decides the role from the tail before the settings are read. Messages go
// through the Ui. `currentFolder` (ending with "/") makes a relative chapter
// or page path absolute. A tail that is none of the words and no chapter is
// a page for the help browser (a missing page of the help folder ends the
// program with a message).
StartDecision DecideStartState(std::string commandTail, const std::string& programFolder,
                               const std::string& currentFolder);
// The page that the help browser opens for its tail: the tail without the
// blanks around it; a web address written with a single slash after its
// scheme ("http:/example.org") gets the double one.
std::string HelpPageAddress(std::string_view commandTail);
// After the settings are read: a start without words plays the role that the
// installer chose (`LastInstanceFunction` 3 is the study program).
void ApplyLastInstanceFunction(StartDecision& decision, int lastInstanceFunction);

// The study window's first chapter, as its start decides it: a ".tkb" tail
// is that chapter (trimmed of blanks). A start without words and without an
// uninstall request reopens `LastChapterOpenedFullFilename` when
// `OpenLastChapterandCardOnOpeningTF` asks for it and it can be opened for
// reading; the tutorial chapter only when no card was recorded in it and the
// user answers Yes to "Continue Tutorial?". A reopened chapter becomes the
// tail. Empty when no chapter is opened.
std::string ChapterToOpenAtStart(StartValues& start, const Settings& settings);

// Starts a new copy of the program on the same home with the tail (one
// argument, its leading blank dropped). On failure shows "WinExe failure ->
// '%s'" with the command (the program, a blank, the tail), then the reason,
// and gives false.
bool StartProgram(const StartValues& start, std::string_view commandTail);

}  // namespace lantern
