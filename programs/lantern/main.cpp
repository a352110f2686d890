// lantern: the main program in every role (study program, patient record,
// help browser, page viewer). Start-up sets up the home, reads the settings and
// decides the role from the command line; the copy then answers the messages
// of other copies on its user-interface thread until it is told to end.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "study_window_host.h"
#include "platform/console_ui.h"
#include "document/file_object_store.h"
#include "crypto/key_material.h"
#include "document/time_stamp.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/event_loop.h"
#include "platform/posix/instance_bus.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "shell/other_copies.h"
#include "shell/settings.h"
#include "shell/start_up.h"
#include "shell/start_up_timer.h"
#include "shell/user_list.h"

namespace lantern {
namespace {

constexpr int kEnded = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Absolute(const std::string& path, const std::string& currentFolder) {
  return !path.empty() && path.front() == '/' ? path : currentFolder + path;
}

std::string ProgramFile(const char* argv0) {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(argv0) : self.string();
}

std::string Join(const std::vector<std::string>& items) {
  std::string joined;
  for (const auto& item : items) joined += (joined.empty() ? "" : ", ") + item;
  return joined;
}

// The settings at start: the first ones on first start; otherwise the file,
// and when it cannot be read the program ends without touching it.
bool ReadStartSettings(const StartValues& start, bool firstStart, Settings& settings, UserList& users) {
  if (firstStart) {
    FirstSettings first = WriteFirstSettings(start.programFolder, settings, users);
    if (!first.ok) {
      ShowMessage("Unable to write the first settings (" + SettingsPath(start.programFolder) + ").", "Problem");
      return false;
    }
    if (first.unreadableUsers) {
      std::fprintf(stderr, "lantern: the user list %s cannot be read; it is left as it is and only the default "
                   "user is known\n", UserListPath(settings.UserListDir).c_str());
    }
    std::printf("lantern: wrote the first settings in %s%s\n", start.programFolder.c_str(),
                first.keptUsers ? "; the user list there is kept" : " and a user list with the default user");
    return true;
  }
  if (!LoadSettings(settings, start.programFolder)) {
    std::string path = SettingsPath(start.programFolder);
    if (ShowMessage("The settings file " + path +
                        " cannot be read: it is damaged, or it was written with other keys.\n\nDo you wish to set "
                        "up Lantern from scratch?",
                        "Settings", Buttons::YesNo, Icon::Question) == Answer::Yes) {
      ShowMessage("To set up from scratch, move these files out of the home, then start Lantern again:\n" + path +
                  "\n" + start.programFolder + "ckpw.ini (if present)\n\nNothing has been deleted.",
                  "Settings");
    }
    return false;
  }
  if (!LoadUsers(users, settings.UserListDir)) {
    std::fprintf(stderr, "lantern: the user list %s cannot be read; only the default user is known\n",
                 UserListPath(settings.UserListDir).c_str());
  }
  return true;
}

// A role whose window does not exist yet: said in one line, and the copy ends.
bool RoleNotBuilt(const StartValues& start) {
  const char* what = nullptr;
  switch (start.startState) {
    case StartState::HelpBrowser: what = "the help browser, which would show"; break;
    case StartState::TextPage:
    case StartState::PicturePage: what = "the patient record's pages, which would show"; break;
    default: return false;
  }
  std::fprintf(stderr, "lantern: %s '%s', is not built yet\n", what, start.commandTail.substr(1).c_str());
  return true;
}

int Run(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Everything written in the home (settings, pages, progress) is for this
  // user alone: new files 0600, new folders 0700.
  ::umask(077);
  BlockEndingSignals();

  CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.error.empty()) {
    std::fprintf(stderr, "lantern: %s\nTry 'lantern --help'.\n", line.error.c_str());
    return kUsage;
  }
  if (line.help) {
    std::fputs(CommandLineHelp().c_str(), stdout);
    return kEnded;
  }
  if (line.version) {
    std::printf("lantern %s\n", LANTERN_VERSION);
    return kEnded;
  }

  ConsoleUi console("lantern: ", true);
  SetUi(&console);

  StartValues start;
  start.programFile = ProgramFile(argv[0]);
  const std::string currentFolder = CurrentFolder();
  start.programFolder = ChooseProgramFolder(ProcessHomeSources(line.home));
  if (start.programFolder.empty()) {
    ShowMessage("Unable to work out the Lantern home: give --home, or set LANTERN_HOME or HOME.");
    return kFailed;
  }

  std::string keyError;
  start.keyFile = line.keys.empty() ? "" : Absolute(line.keys, currentFolder);
  if (!UseKeyMaterialFile(start.keyFile.empty() ? DefaultKeyMaterialPath() : start.keyFile, keyError)) {
    ShowMessage("Unable to read the key material: " + keyError);
    return kFailed;
  }

  HomeSetUp home = SetUpHome(start.programFolder, ResourceFolder());
  if (!home.ok) {
    ShowMessage("Unable to set up the Lantern home: " + home.error);
    return kFailed;
  }
  // Plain copies of stored pictures and files go into a private folder of the
  // home (removed at exit); a chapter that becomes shareable re-encodes its store.
  SetTemporaryCopiesRoot(start.programFolder);
  InstallStoreConversion();
  if (home.closed) {
    std::printf("lantern: the home %s was open to other users; closed it (folder 0700, files 0600)\n",
                start.programFolder.c_str());
  }
  if (home.firstStart) {
    std::printf("lantern: first start: set up the home %s (copied %s)\n", start.programFolder.c_str(),
                home.copied.empty() ? "nothing: no installed resources found" : Join(home.copied).c_str());
  }

  StartDecision decision = DecideStartState(line.commandTail, start.programFolder, currentFolder);
  if (decision.endProgram) return kFailed;
  if (decision.startState == StartState::StudyProgram && decision.commandTail.ends_with(".tkb")) {
    std::error_code error;
    const std::string chapter = decision.commandTail.substr(1);
    if (!std::filesystem::is_regular_file(chapter, error)) {
      std::fprintf(stderr, "lantern: the chapter %s cannot be found\n", chapter.c_str());
      return kFailed;
    }
  }

  Settings settings;
  UserList users;
  const bool needsSettings = decision.startState != StartState::HelpBrowser &&
                             decision.startState != StartState::Install &&
                             decision.startState != StartState::Uninstall;
  if (needsSettings || home.firstStart) {
    if (!ReadStartSettings(start, home.firstStart, settings, users)) return kFailed;
  }
  ApplyLastInstanceFunction(decision, settings.LastInstanceFunction);
  start.commandTail = decision.commandTail;
  start.startState = decision.startState;
  start.uninstallRequested = decision.uninstallRequested;
  if (RoleNotBuilt(start)) return kFailed;

  // The main view's start: the time of this start goes into the settings,
  // which are written now except for a help page.
  if (needsSettings) {
    const std::string now = TimeStamp::Now();
    settings.DateLastOpenedOxlo = now;
    if (!ChangeSettings(start.programFolder, [&now](Settings& s) { s.DateLastOpenedOxlo = now; }, &settings)) {
      ShowMessage("Unable to save the settings (" + SettingsPath(start.programFolder) + ").", "Problem");
    }
  }

  PosixEventLoop loop;
  WatchEndingSignals(loop, "lantern");

  OtherCopies* answerer = nullptr;
  std::string busError;
  std::unique_ptr<PosixInstanceBus> bus = PosixInstanceBus::Open(
      RuntimeFolder(start.programFolder),
      [&loop, &answerer](const InstanceMessage& message) {
        loop.Post([&answerer, message] {
          if (answerer) answerer->OnMessage(message);
        });
      },
      &busError);
  NoInstanceBus noBus;
  if (!bus) std::fprintf(stderr, "lantern: other copies cannot reach this one: %s\n", busError.c_str());
  InstanceBus& messages = bus ? static_cast<InstanceBus&>(*bus) : noBus;
  OtherCopies copies(start, messages, loop);
  answerer = &copies;

  if (start.startState == StartState::Install || start.startState == StartState::Uninstall) {
    if (!copies.CheckOtherCopies(3)) return kFailed;
    if (start.startState == StartState::Install) {
      std::printf("lantern: install: no other copies running; the home %s is set up\n", start.programFolder.c_str());
    } else {
      std::printf("lantern: uninstall: no other copies running; remove the program with the package manager; "
                  "the home %s with your chapters and progress is kept\n",
                  start.programFolder.c_str());
    }
    return kEnded;
  }
  if (start.startState == StartState::SuiteStart) messages.Broadcast(kLookingForRelaywickMessage);

  StartUpTimer timer(start, loop);
  timer.onClose = [&loop] { loop.Quit(); };
  copies.onFinishShowing = [&timer] { timer.FinishShowing(); };
  StudyWindowOptions windowOptions;
  windowOptions.port = line.port;
  windowOptions.noBrowser = line.noBrowser;
  windowOptions.browser = line.browser;
  windowOptions.console = Environment("LANTERN_SHELL_CONSOLE") == "1";
  bool shellFailed = false;
  timer.runStudyWindow = [&] {
    if (!RunStudyWindow(start, settings, loop, windowOptions)) {
      shellFailed = true;
      loop.Quit();
    }
  };
  // Until the suite's options box is built, a start without words opens the
  // study window.
  timer.runOptionsBox = timer.runStudyWindow;
  timer.Start(false);
  // The roles left are the study program and the suite's start, which opens
  // the study window until its options box is built.
  std::string what = start.commandTail.empty() ? "" : " with '" + start.commandTail.substr(1) + "'";
  // Where the study window opens is said by the window, once it knows.
  std::printf("lantern: %s (start state %d)%s, home %s%s\n", std::string(StartStateName(start.startState)).c_str(),
              static_cast<int>(start.startState), what.c_str(), start.programFolder.c_str(),
              start.uninstallRequested ? ", uninstall requested" : "");
  loop.Run();
  return shellFailed ? kFailed : kEnded;
}

}  // namespace
}  // namespace lantern

int main(int argc, char** argv) { return lantern::Run(argc, argv); }
