/*
 * Checks the way from a command line to a running program. ParseCommandLine separates the options
 * from the words, which form the command tail; ChooseProgramFolder names the home, and SetUpHome
 * and WriteFirstSettings fill it. DecideStartState reads a role from the tail,
 * ApplyLastInstanceFunction may change it for a start without words, and ChapterToOpenAtStart
 * finds the chapter for the study window. StartProgram goes the other way and turns a tail into
 * the arguments of a new copy.
 */
#include "shell/start_up.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/fake/fake_shell.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TempFolder;
using testing::TestEnvironment;

TEST(CommandLineTest, OptionsAreTakenOutAndTheWordsMakeTheTail) {
  struct Case {
    std::vector<std::string> arguments;
    std::string tail;
    std::string home;
    int port;
    bool noBrowser;
  };
  // Each word gets a blank in front, so Uninstall and extra give " Uninstall extra", and no words
  // give an empty tail. A lone dash is a word, and after -- even --home is one, which leaves home
  // empty in that row. A port of 0 means that none was given, which is why --port 0 is refused as
  // a value.
  const Case cases[] = {
      {{}, "", "", 0, false},
      {{"Thinket"}, " Thinket", "", 0, false},
      {{"--home", "/h", "Thinket"}, " Thinket", "/h", 0, false},
      {{"--home=/h", "--port", "8080", "--no-browser", "/a b/c.tkb"}, " /a b/c.tkb", "/h", 8080, true},
      {{"Uninstall", "extra"}, " Uninstall extra", "", 0, false},
      {{"--", "--home", "-x.tkb"}, " --home -x.tkb", "", 0, false},
      {{"-"}, " -", "", 0, false},
  };
  for (const auto& c : cases) {
    CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.commandTail, c.tail);
    EXPECT_EQ(line.home, c.home);
    EXPECT_EQ(line.port, c.port);
    EXPECT_EQ(line.noBrowser, c.noBrowser);
  }
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"--version"}).version);
  EXPECT_EQ(ParseCommandLine({"--browser", "chromium --app"}).browser, "chromium --app");
  EXPECT_EQ(ParseCommandLine({"--keys=/k/site.keys"}).keys, "/k/site.keys");
}

TEST(CommandLineTest, MalformedOptionsAreRefused) {
  // The options are unknown, lack a value, have an empty one, or give a port that cannot be used:
  // 70000 is above 65535, the highest port number. 80x starts with digits, so a conversion that
  // stops at the first other character would take it as 80.
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"}, {"--home"}, {"--home="}, {"--port", "http"}, {"--port", "0"},
      {"--port", "70000"}, {"--port", "80x"}, {"--browser"}, {"--keys"}, {"-x"},
  };
  for (const auto& arguments : bad) {
    EXPECT_NE(ParseCommandLine(arguments).error, "") << arguments[0];
  }
}

// --help names the programs and the home as the README does, and says which
// roles are not built yet.
TEST(CommandLineTest, HelpUsesTheReadmesNames) {
  const std::string help = CommandLineHelp();
  for (const char* name : {"Quillstone, the study program", "Tessar, the patient-controlled medical record",
                           "$LANTERN_HOME, else $XDG_DATA_HOME/lantern", "else ~/.local/share/lantern",
                           "settings, users, progress, generated", "help browser (not built yet)"}) {
    // Runs of blanks and line breaks shrink to one blank, and those at the start vanish, so a name
    // is found even where the help breaks it across two indented lines.
    std::string flat;
    for (char c : help) {
      // Wrapped lines read as one text.
      if (c == '\n' || c == ' ') {
        if (!flat.empty() && flat.back() != ' ') flat += ' ';
      } else {
        flat += c;
      }
    }
    EXPECT_NE(flat.find(name), std::string::npos) << name;
  }
}

TEST(ProgramFolderTest, TheStrongestSourceWins) {
  struct Case {
    HomeSources sources;
    std::string folder;
  };
  // Sources stand from the strongest to the weakest, with the working directory last. A relative
  // first source is completed from that directory: rel/h gives /cwd/rel/h/. A relative third one
  // is passed over in favour of the fourth. The first two name the home itself, while the third
  // and fourth get a lantern folder below them. The result is empty when the working directory is
  // all there is.
  const Case cases[] = {
      {{"/opt/h", "/l", "/x", "/home/ann", "/cwd/"}, "/opt/h/"},
      {{"rel/h", "", "", "/home/ann", "/cwd/"}, "/cwd/rel/h/"},
      {{"", "/l/", "/x", "/home/ann", "/cwd/"}, "/l/"},
      {{"", "", "/x/data", "/home/ann", "/cwd/"}, "/x/data/lantern/"},
      {{"", "", "relative", "/home/ann", "/cwd/"}, "/home/ann/.local/share/lantern/"},
      {{"", "", "", "", "/cwd/"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseProgramFolder(c.sources), c.folder);
}

// Every form of the command tail, with the role it gives and the tail that
// the later steps read.
TEST(StartStateTest, TheTailDecidesTheRole) {
  TempFolder home;
  const std::string folder = home.path().string() + "/";
  // The files must be real, because the decision looks at the disk: help files/index.htm opens,
  // help files/missing.htm ends the start with a message.
  std::filesystem::create_directory(home.path() / "help files");
  std::ofstream(home.File("help files/index.htm")) << "help";
  std::ofstream(home.File("page.html")) << "page";

  struct Case {
    std::string tail;
    StartState state;
    std::string newTail;
    std::string message;  // a message that must be shown, if any
    // Set where the start goes no further, as for a .oxl file or a page missing from help files.
    bool ends = false;
    // Uninstall without a path gives SuiteStart and an emptied tail, so this flag is what remains
    // of the request. With a path behind it the role is Uninstall itself and the flag stays false.
    bool uninstall = false;
  };
  // Role words must match in case: Thinket gives StudyProgram, thinket ends up as a help page.
  // Chapter endings match in either case and are rewritten, so .TKB becomes .tkb, and .tkf becomes
  // .tkb too, while .tke stays. A bare Botany.tkb gets the working directory /work/ in front. A
  // path under help files gets the program folder instead, with Help Files turned to lower case so
  // that it finds the real folder.
  const Case cases[] = {
      {"", StartState::SuiteStart, "", ""},
      {"  ", StartState::SuiteStart, "", ""},
      {" Thinket", StartState::StudyProgram, " Thinket", ""},
      {" TextPage", StartState::TextPage, " TextPage", ""},
      {" PicturePage", StartState::PicturePage, " PicturePage", ""},
      {" Install", StartState::Install, " Install", ""},
      {" Tessar", StartState::SuiteStart, " Tessar", ""},
      {" Uninstall", StartState::SuiteStart, "", "Setting up to start Uninstall of Quillstone", false, true},
      {" Uninstall /x", StartState::Uninstall, " Uninstall /x", ""},
      {" /c/Botany.tkb", StartState::StudyProgram, " /c/Botany.tkb", ""},
      {" /c/Botany.TKB", StartState::StudyProgram, " /c/Botany.tkb", ""},
      {" /c/Botany.tke", StartState::StudyProgram, " /c/Botany.tke", ""},
      {" /c/Botany.tkf", StartState::StudyProgram, " /c/Botany.tkb", ""},
      {" Botany.tkb", StartState::StudyProgram, " /work/Botany.tkb", ""},
      {" /p/Smith.oxl", StartState::Undecided, " /p/Smith.oxl", "Cannot view a OXLO", true},
      {" help files/index.htm", StartState::HelpBrowser, " " + folder + "help files/index.htm", ""},
      {" Help Files/index.htm", StartState::HelpBrowser, " " + folder + "help files/index.htm", ""},
      {" help files/missing.htm", StartState::Undecided, " " + folder + "help files/missing.htm",
       "Unable to find help file", true},
      {" https://example.org/help", StartState::HelpBrowser, " https://example.org/help", ""},
      {" " + folder + "page.html", StartState::HelpBrowser, " " + folder + "page.html", ""},
      {" http:/example.org/help", StartState::HelpBrowser, " http:/example.org/help", ""},
      {" page.html", StartState::HelpBrowser, " page.html", ""},
      // Anything else is a page for the help browser, as the words are written.
      {" Thinkit", StartState::HelpBrowser, " Thinkit", ""},
      {" thinket", StartState::HelpBrowser, " thinket", ""},
      {" /nowhere/page.htm", StartState::HelpBrowser, " /nowhere/page.htm", ""},
      // A later match overwrites an earlier one.
      {" Uninstall /p/Smith.OXL", StartState::Uninstall, " Uninstall /p/Smith.oxl", "Cannot view a OXLO", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    TestEnvironment env;
    if (!c.message.empty()) env.ui.ExpectMessage(c.message);
    StartDecision decision = DecideStartState(c.tail, folder, "/work/");
    EXPECT_EQ(decision.startState, c.state);
    EXPECT_EQ(decision.commandTail, c.newTail);
    EXPECT_EQ(decision.endProgram, c.ends);
    EXPECT_EQ(decision.uninstallRequested, c.uninstall);
  }
}

TEST(StartStateTest, TheHelpBrowserOpensTheTailAsAPage) {
  const std::pair<std::string, std::string> cases[] = {
      {" /h/help files/index.htm", "/h/help files/index.htm"},
      {" http:/example.org/a.htm", "http://example.org/a.htm"},
      {" HTTPS:/example.org", "HTTPS://example.org"},
      {" https://example.org/", "https://example.org/"},
      {" file:/h/a.htm", "file:/h/a.htm"},
  };
  for (const auto& [tail, page] : cases) EXPECT_EQ(HelpPageAddress(tail), page) << tail;
}

TEST(StartStateTest, AStartWithoutWordsPlaysTheInstalledRole) {
  TestEnvironment env;
  StartDecision plain = DecideStartState("", "/h/", "/w/");
  // An empty tail first decides SuiteStart. The number 3 then turns it into StudyProgram, while 2
  // leaves it alone.
  ApplyLastInstanceFunction(plain, 3);
  EXPECT_EQ(plain.startState, StartState::StudyProgram);

  StartDecision other = DecideStartState("", "/h/", "/w/");
  ApplyLastInstanceFunction(other, 2);
  EXPECT_EQ(other.startState, StartState::SuiteStart);

  // Tessar also decides SuiteStart, but by a word in the tail. The saved number must not overrule
  // it, so the start state alone is not enough to tell the two cases apart.
  StartDecision tessar = DecideStartState(" Tessar", "/h/", "/w/");
  ApplyLastInstanceFunction(tessar, 3);
  EXPECT_EQ(tessar.startState, StartState::SuiteStart);
}

// The study window's first chapter: the tail's, or the last one reopened.
TEST(StartStateTest, TheStudyWindowOpensTheTailsChapterOrTheLastOne) {
  TempFolder home;
  const std::string botany = home.File("Botany.tkb");
  const std::string tutorial = home.File("Example_First_Time_User.tkb");
  std::ofstream(botany) << "chapter";
  std::ofstream(tutorial) << "chapter";
  // A FIFO left under the last chapter's name: opening it would wait for ever.
  const std::string fifo = home.File("Pipe.tkb");
  // A check that the name merely exists would accept the FIFO; the last chapter has to be a
  // regular file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string kAsk = "Do you wish to continue reviewing the tutorial where you left off ??";

  struct Case {
    std::string tail;
    bool uninstall;
    bool openLast;
    std::string last;
    std::string lastCard;
    std::optional<Answer> answer;  // the tutorial question is asked and answered so
    std::string chapter;
    std::string newTail;
  };
  // A chapter in the tail wins and comes back without its leading blank. The last chapter is
  // reopened when the tail is empty, no uninstall is asked for, the setting allows it and the file
  // is there; the tail is then filled with it, as if it had been typed. The tutorial has a rule of
  // its own: with an empty card or ( the user is asked and the answer decides, but with card 3 it
  // is neither offered nor opened.
  const Case cases[] = {
      {" /c/Botany.tkb", false, true, botany, "", {}, "/c/Botany.tkb", " /c/Botany.tkb"},
      {"", false, true, botany, "4", {}, botany, " " + botany},
      {"", false, false, botany, "", {}, "", ""},
      {"", true, true, botany, "", {}, "", ""},
      {" Thinket", false, true, botany, "", {}, "", " Thinket"},
      {"", false, true, home.File("Gone.tkb"), "", {}, "", ""},
      {"", false, true, fifo, "", {}, "", ""},
      {"", false, true, tutorial, "", Answer::Yes, tutorial, " " + tutorial},
      {"", false, true, tutorial, "(", Answer::No, "", ""},
      {"", false, true, tutorial, "3", {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail + "|" + c.last + "|" + c.lastCard);
    TestEnvironment env;
    if (c.answer) env.ui.ExpectMessage(kAsk, *c.answer);
    StartValues start;
    start.commandTail = c.tail;
    start.uninstallRequested = c.uninstall;
    Settings settings;
    settings.OpenLastChapterandCardOnOpeningTF = c.openLast;
    settings.LastChapterOpenedFullFilename = c.last;
    settings.sLastCardOpened = c.lastCard;
    EXPECT_EQ(ChapterToOpenAtStart(start, settings), c.chapter);
    EXPECT_EQ(start.commandTail, c.newTail);
    if (c.answer) {
      ASSERT_EQ(env.ui.captions.size(), 1u);
      EXPECT_EQ(env.ui.captions[0], "Continue Tutorial?");
    }
  }
}

TEST(HomeTest, FirstStartMakesAPrivateHomeAndCopiesTheResources) {
  TempFolder temp;
  std::filesystem::path resources = temp.path() / "resources";
  std::filesystem::create_directories(resources / "help files" / "pictures");
  std::ofstream((resources / "help files" / "index.htm").string()) << "help";
  std::ofstream((resources / "help files" / "pictures" / "a.gif").string()) << "gif";
  std::ofstream((resources / "Example_First_Time_User.tkb").string()) << "chapter";
  std::ofstream((resources / "notes.txt").string()) << "not copied";
  // Read-only at the source, so a copy that took over the mode would fail the check for
  // owner_write at the end.
  std::filesystem::permissions(resources / "Example_First_Time_User.tkb", std::filesystem::perms::owner_read);

  const std::string folder = (temp.path() / "data" / "lantern").string() + "/";
  HomeSetUp setUp = SetUpHome(folder, resources.string());
  ASSERT_TRUE(setUp.ok) << setUp.error;
  EXPECT_TRUE(setUp.firstStart);
  // A folder counts as one entry however many files it holds, and it comes before the chapter.
  EXPECT_EQ(setUp.copied, (std::vector<std::string>{"help files", "Example_First_Time_User.tkb"}));
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_directory(folder + "users/_Anonymous_User"));
  EXPECT_TRUE(std::filesystem::exists(folder + "help files/pictures/a.gif"));
  // Copies are the user's own: folders 0700, files 0600.
  for (const char* copy :
       {"help files", "help files/pictures", "help files/index.htm", "Example_First_Time_User.tkb"}) {
    ASSERT_EQ(::stat((folder + copy).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, std::filesystem::is_directory(folder + copy) ? 0700u : 0600u) << copy;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "notes.txt"));
  // The example chapter is studied and saved: it must be writable for its owner.
  auto perms = std::filesystem::status(folder + "Example_First_Time_User.tkb").permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}

TEST(HomeTest, AnExistingHomeKeepsItsFilesAndMissingResourcesAreSkipped) {
  TempFolder temp;
  const std::string folder = temp.path().string() + "/";
  std::ofstream(temp.File("mcf.ini")) << "settings";
  HomeSetUp later = SetUpHome(folder, "/nonexistent/resources");
  ASSERT_TRUE(later.ok);
  EXPECT_FALSE(later.firstStart);
  EXPECT_TRUE(later.copied.empty());

  // A first start is told by the missing mcf.ini and not by a missing folder: without the file,
  // the same home counts as new again.
  std::filesystem::remove(temp.File("mcf.ini"));
  HomeSetUp bare = SetUpHome(folder, "/nonexistent/resources");
  ASSERT_TRUE(bare.ok);
  EXPECT_TRUE(bare.firstStart);
  EXPECT_TRUE(bare.copied.empty());
}

// A home that other users can read is closed, with what of this user's is in
// it; once closed it is left alone.
TEST(HomeTest, AnOpenHomeIsClosed) {
  TempFolder temp;
  const std::string folder = temp.File("home") + "/";
  std::filesystem::create_directories(folder + "users/ann");
  for (const char* file : {"mcf.ini", "mul.ini", "users/ann/progress.txt"}) {
    std::ofstream(folder + file) << "x";
    ::chmod((folder + file).c_str(), 0644);
  }
  ::chmod((folder + "users").c_str(), 0755);
  ::chmod((folder + "users/ann").c_str(), 0755);
  ::chmod(folder.c_str(), 0755);
  HomeSetUp open = SetUpHome(folder, "");
  ASSERT_TRUE(open.ok) << open.error;
  EXPECT_TRUE(open.closed);
  struct Case {
    const char* path;
    unsigned mode;
  };
  // The empty path is the home itself. Folders keep the owner's execute bit, without which the
  // user could not enter them, so 0755 becomes 0700 and 0644 becomes 0600.
  for (const Case& c : {Case{"", 0700}, Case{"users", 0700}, Case{"users/ann", 0700}, Case{"mcf.ini", 0600},
                        Case{"mul.ini", 0600}, Case{"users/ann/progress.txt", 0600}}) {
    struct stat info {};
    ASSERT_EQ(::stat((folder + c.path).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode) << c.path;
  }
  // closed tells what this call did, not the state of the home, so the second call gives false.
  EXPECT_FALSE(SetUpHome(folder, "").closed);
}

// The first settings of a home keep a user list that is already there.
TEST(HomeTest, FirstSettingsKeepAUserListThatIsThere) {
  TestEnvironment env;
  TempFolder temp;
  const std::string folder = temp.path().string() + "/";
  const UserRecord anonymous{"_Anonymous_User", "", "", folder + "users/"};
  const UserRecord ann{"ann", "pw", "/home/ann/", "/home/ann/progress/"};
  const UserRecord bob{"bob", "", "/home/bob/", "/home/bob/progress/"};
  enum class Before { None, Users, Unreadable };
  struct Case {
    Before before;
    std::vector<UserRecord> users;  // as known afterwards, and as the file then holds them
    bool kept, unreadable;
  };
  // An unreadable list gives the same result in memory as a missing one, the anonymous user alone,
  // but the file is left as it is, because a rewrite would destroy whatever it still holds.
  // unreadable lets the caller tell the two apart.
  const Case cases[] = {
      {Before::None, {anonymous}, false, false},
      {Before::Users, {anonymous, ann, bob}, true, false},
      {Before::Unreadable, {anonymous}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    // Takes away what the row before left; remove does not fail on a file that is not there.
    std::filesystem::remove(temp.File("mcf.ini"));
    std::filesystem::remove(temp.File("mul.ini"));
    if (c.before == Before::Users) {
      ASSERT_TRUE(SaveUsers(UserList{{anonymous, ann, bob}}, folder));
    }
    if (c.before == Before::Unreadable) testing::WriteFile(temp.File("mul.ini"), "not a user list");
    const std::string fileBefore = testing::ReadFile(temp.File("mul.ini"));

    Settings settings;
    UserList users;
    FirstSettings first = WriteFirstSettings(folder, settings, users);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.keptUsers, c.kept);
    EXPECT_EQ(first.unreadableUsers, c.unreadable);
    EXPECT_EQ(users.users, c.users);
    EXPECT_EQ(settings, ReadSettingsText("", folder));
    Settings saved;
    EXPECT_TRUE(LoadSettings(saved, folder));
    if (c.before == Before::None) {
      UserList written;
      ASSERT_TRUE(LoadUsers(written, folder));
      EXPECT_EQ(written.users, c.users);
    } else {
      EXPECT_EQ(testing::ReadFile(temp.File("mul.ini")), fileBefore);  // not even rewritten
    }
  }
}

TEST(HomeTest, AHomeThatCannotBeMadeIsReported) {
  TempFolder temp;
  // A plain file stands where a folder is needed, first as the parent and then as the home itself.
  // Unlike a folder without write permission, this fails for root too.
  std::ofstream(temp.File("file")) << "x";
  HomeSetUp underFile = SetUpHome(temp.File("file") + "/lantern/", "");
  EXPECT_FALSE(underFile.ok);
  EXPECT_NE(underFile.error, "");
  HomeSetUp isFile = SetUpHome(temp.File("file") + "/", "");
  EXPECT_FALSE(isFile.ok);
}

TEST(StartProgramTest, StartsACopyOnTheSameHomeWithAnArgumentList) {
  TestEnvironment env;
  FakeShell shell;
  Shell* previous = SetShell(&shell);
  StartValues start;
  start.programFile = "/usr/bin/lantern";
  start.programFolder = "/home/ann/.local/share/lantern/";
  // The tail loses its leading blank and follows -- as one argument. Without the -- the new copy
  // would take a tail beginning with a dash for an option.
  EXPECT_TRUE(StartProgram(start, " Thinket"));
  EXPECT_TRUE(StartProgram(start, " /tmp/x; rm -rf ~.tkb"));
  EXPECT_TRUE(StartProgram(start, ""));
  ASSERT_EQ(shell.started.size(), 3u);
  EXPECT_EQ(shell.started[0].program, "/usr/bin/lantern");
  EXPECT_EQ(shell.started[0].arguments,
            (std::vector<std::string>{"--home", "/home/ann/.local/share/lantern/", "--", "Thinket"}));
  // The path stays one argument: nothing in it is ever read by a shell.
  EXPECT_EQ(shell.started[1].arguments.back(), "/tmp/x; rm -rf ~.tkb");
  // An empty tail drops the -- too, which leaves --home and its folder.
  EXPECT_EQ(shell.started[2].arguments.size(), 2u);
  // Key material given on the command line goes along to the new copy.
  start.keyFile = "/k/site.keys";
  EXPECT_TRUE(StartProgram(start, " Thinket"));
  // --keys has to come before --, as the new copy reads what follows that as plain words.
  EXPECT_EQ(shell.started[3].arguments,
            (std::vector<std::string>{"--home", "/home/ann/.local/share/lantern/", "--keys", "/k/site.keys", "--",
                                      "Thinket"}));
  SetShell(previous);
}

TEST(StartProgramTest, FailuresShowTheCommandAndTheReason) {
  const std::pair<StartError, const char*> cases[] = {
      {StartError::FileNotFound, "File not found"},
      {StartError::PathNotFound, "Path not found"},
      {StartError::BadFormat, "Bad format"},
      {StartError::OutOfResources, "system out of memory or resources"},
      {StartError::Other, "other error"},
  };
  for (const auto& [error, reason] : cases) {
    TestEnvironment env;
    FakeShell shell;
    shell.answer = error;
    Shell* previous = SetShell(&shell);
    // The command is shown first and the reason second. A blank joins program and tail, and the
    // tail brings its own, hence two blanks before Thinket.
    env.ui.ExpectMessage("WinExe failure -> '/opt/lantern  Thinket'").ExpectMessage(reason);
    StartValues start;
    start.programFile = "/opt/lantern";
    start.programFolder = "/h/";
    EXPECT_FALSE(StartProgram(start, " Thinket"));
    EXPECT_EQ(env.ui.messages.back(), reason);
    SetShell(previous);
  }
}

TEST(StartProgramTest, TheRealShellReportsAMissingProgram) {
  // A missing file and a path that leads through a plain file are told apart: the first gives
  // FileNotFound, the second PathNotFound because /etc/hostname is no folder.
  EXPECT_EQ(RealShell().StartProgram("/nonexistent/lantern", {}), StartError::FileNotFound);
  EXPECT_EQ(RealShell().StartProgram("/etc/hostname/lantern", {}), StartError::PathNotFound);
  // A document named like an option must count as a missing file and not reach another program as
  // its option.
  EXPECT_EQ(RealShell().OpenDocument("--help"), StartError::FileNotFound);
}

}  // namespace
}  // namespace lantern
