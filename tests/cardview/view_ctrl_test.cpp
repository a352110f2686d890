/*
 * Drives a ViewCtrl against a fake browser page, shell and log, and checks what every navigation,
 * page load and script call leaves behind. A test usually calls page.Navigate, whose result says
 * whether the page may load the address, and then reads the effects from the shared command queue,
 * the recording owner, the addresses given to the shell and the log lines. The view puts card
 * commands in the queue, and the owner takes them out again only when an urgent command makes the
 * view ask for processing. The fixture has already loaded one page when a test body starts, so
 * tests of loading call FinishLoading again. Messages to the page travel through its title, which
 * holds one text at a time, so several tests check that an unread one is not overwritten.
 */
#include "cardview/view_ctrl.h"

#include <gtest/gtest.h>

#include "cardview/title_message.h"
#include "platform/fake/fake_browser_page.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/recording_log.h"
#include "test_support.h"

namespace lantern {
namespace {

using namespace std::string_literals;

// Addresses below this one count as the program's own, so own + "help/index.htm" is let through.
// The routing test also fails if the Tok3n part turns up in a log line.
constexpr const char* kOwnAddress = "http://127.0.0.1:4711/Tok3n/";

// Records every call; its queue processing takes the card commands the way
// the study window's processor does.
class RecordingOwner final : public ViewOwner {
 public:
  // Keeps only a reference, so the queue must outlive the owner; the fixture declares the queue
  // first for that reason.
  explicit RecordingOwner(CommandQueue& queue) : queue_(queue) {}

  // Notes the call first, then runs the hook, then drains the queue. Because the hook runs before
  // the loop, a command it queues is taken by the same call.
  bool ProcessQueuedCommands() override {
    calls.push_back("process");
    if (duringProcessing) duringProcessing();
    while (auto command = queue_.TakeCardCommand()) processed.push_back(*command);
    return true;
  }
  bool CloseProgram() override {
    calls.push_back("close");
    return true;
  }
  bool PracticeCommand(const CommandUrl& command) override { return Record("practice:", command.text); }
  bool PatientCommand(const CommandUrl& command) override { return Record("patient:", command.text); }
  bool DiskPageCommand(const CommandUrl& command) override { return Record("disk:", command.text); }
  // The request comes without its command prefix, whereas the three handlers above get the whole
  // command text.
  bool SetTriageRequest(std::string_view request) override { return Record("triage:", request); }

  // Calls in the order they came. The number of "process" entries shows how often the view asked
  // for processing.
  std::vector<std::string> calls;
  // Commands taken from the queue, oldest first, as they read after the view has queued them.
  std::vector<std::string> processed;
  // Optional; lets a test navigate again while processing is under way.
  std::function<void()> duringProcessing;

 private:
  // Joins kind and text so that one string proves both the handler chosen and its argument, as in
  // "triage:NAVIGATETREE0102". Returning true tells the view that the command was taken.
  bool Record(std::string_view kind, std::string_view text) {
    calls.push_back(std::string(kind) + std::string(text));
    return true;
  }
  CommandQueue& queue_;
};

class ViewCtrlTest : public ::testing::Test {
 protected:
  // previousShell_ is declared last, so the fake shell is already built when SetShell receives its
  // address. This initialiser replaces the nullptr given at the declaration.
  ViewCtrlTest() : previousShell_(SetShell(&shell)) {
    page.ownAddress = kOwnAddress;
    // The view clicks these two elements to make the page act: the first for a fast message, the
    // second after an element was replaced.
    page.elements["FastMessageForProcess"] = "<div id=FastMessageForProcess></div>";
    page.elements["ClickToUpdateSubjectRelativeToandChildren"] = "<div></div>";
    // ShowPage only starts the load; FinishLoading completes it, and from then on PageReady is
    // true.
    view.ShowPage("/home/tkc.htm");
    page.FinishLoading();
  }
  // This body runs before the members are destroyed, so the earlier shell is back in place while
  // the fake one still exists.
  ~ViewCtrlTest() override { SetShell(previousShell_); }

  // Empties the queue while reading it, so a second call returns nothing. The routing test relies
  // on this to start each row with a clean queue.
  std::vector<std::string> QueueTexts() {
    std::vector<std::string> texts;
    for (; !queue.Empty(); queue.RemoveHead()) texts.push_back(queue.Head());
    return texts;
  }

  testing::TestEnvironment env;
  RecordingLog log;
  FakeShell shell;
  FakeBrowserPage page;
  // Members are built in the order declared. The owner needs the queue, and the view needs the
  // page, the queue and the owner, so these four must keep this order.
  CommandQueue queue;
  RecordingOwner owner{queue};
  ViewCtrl view{page, queue, &owner};

 private:
  Shell* previousShell_ = nullptr;
};

// One row of the routing table: an address and every effect it may have. Since all effects are
// compared in every row, a command that reaches two receivers fails the test.
struct RouteCase {
  std::string url;
  bool letThrough;
  std::string queued;       // the one text queued, or ""
  std::string lastCommand;  // LastCommandUrl afterwards
  std::string ownerCall;    // the one owner call, or ""
  std::string opened;       // the address opened outside, or ""
  // Defaults to false, so only the refused addresses that must leave a log line spell it out.
  bool logged = false;
};

// The order of the checks matters as much as their results. "CommandThinketNOTESdnserror.htm" is
// queued as a card command although it contains the name of the error page, because the prefix is
// looked at first. What stands before a prefix counts too: after a local path or the program's own
// address it is a command, while the https row ending in CommandThinketNEWCARD is opened as a web
// address and queues nothing.
TEST_F(ViewCtrlTest, RoutesEveryNavigationByItsPrefixThenByItsAddress) {
  const std::string own = kOwnAddress;
  // The s suffix keeps the zero byte. Without it the std::string would end at "SETTEXTa", and the
  // row would no longer show that bytes after a zero arrive unchanged.
  const std::string binary = "CommandThinketSETTEXTa\0b\xff\x01"s;
  const std::vector<RouteCase> cases = {
      // Card commands are queued from the prefix on, exactly as sent.
      {"CommandThinketNEWCARD", false, "CommandThinketNEWCARD", "CommandThinketNEWCARD", "", ""},
      {own + "card/CommandThinketMOVEELEMENT12#30*40*", false, "CommandThinketMOVEELEMENT12#30*40*",
       "CommandThinketMOVEELEMENT12#30*40*", "", ""},
      {"/Tok3n/x/CommandThinketQUICKADDCONNECTtext1text2", false, "CommandThinketQUICKADDCONNECTtext1text2",
       "CommandThinketQUICKADDCONNECTtext1text2", "", ""},
      {"CommandThinketADDLINKwww.example.com", false, "CommandThinketADDLINKwww.example.com",
       "CommandThinketADDLINKwww.example.com", "", ""},
      {"CommandThinketSETTEXThttp://x.org/a?b=%41#c\\..\\..", false, "CommandThinketSETTEXThttp://x.org/a?b=%41#c\\..\\..",
       "CommandThinketSETTEXThttp://x.org/a?b=%41#c\\..\\..", "", ""},
      {binary, false, binary, binary, "", ""},
      // A local file's address in front is a path too, another computer's is not.
      {"file:///C:/Program%20Files/Lantern/CommandThinketNEWCARD", false, "CommandThinketNEWCARD",
       "CommandThinketNEWCARD", "", ""},
      {"C:\\Lantern\\CommandThinketNEWCARD", false, "CommandThinketNEWCARD", "CommandThinketNEWCARD", "", ""},
      {"about:blankCommandThinketNEWCARD", false, "CommandThinketNEWCARD", "CommandThinketNEWCARD", "", ""},
      {"file://evil.example/share/CommandThinketNEWCARD", false, "", "", "", "", true},
      {"CommandThinketNOTESdnserror.htm", false, "CommandThinketNOTESdnserror.htm", "CommandThinketNOTESdnserror.htm",
       "", ""},
      // Toolbar commands only become the last command URL; the queue keeps its head.
      {"CommandEditTextDlgTW120", false, "", "CommandEditTextDlgTW120", "", ""},
      {own + "CWD1.htm/CommandMultiEditDlgText00FF00", false, "", "CommandMultiEditDlgText00FF00", "", ""},
      {"CommandColorWidthDlgFF0000", false, "", "CommandColorWidthDlgFF0000", "", ""},
      {"CommandImageEditDlgROTATE", false, "", "CommandImageEditDlgROTATE", "", ""},
      // The owners' commands.
      {"CommandTriageBoxNAVIGATETREE0102", false, "", "NAVIGATETREE0102", "triage:NAVIGATETREE0102", ""},
      {"CommandTriageAssistNAVIGATETREE01", false, "", "NAVIGATETREE01", "triage:NAVIGATETREE01", ""},
      {"CommandOneDiskALTERDESCRIPTION10001", false, "", "", "disk:CommandOneDiskALTERDESCRIPTION10001", ""},
      {own + "CommandPracticeLOGON1Smith", false, "", "", "practice:CommandPracticeLOGON1Smith", ""},
      {"CommandPatientDATE200401021530", false, "", "", "patient:CommandPatientDATE200401021530", ""},
      // The earliest prefix is the command; later ones are its arguments.
      {"CommandPatientPROBLEMHISTORYCommandThinketX", false, "", "",
       "patient:CommandPatientPROBLEMHISTORYCommandThinketX", ""},
      // Prefixes keep their case.
      {"commandtriageboxNAVIGATETREE01", true, "", "", "", ""},
      // Web addresses open outside the view, as one argument; nothing else does.
      {"https://www.example.com/help?a=1", false, "", "https://www.example.com/help?a=1", "", "https://www.example.com/help?a=1"},
      {"HTTP://Example.com", false, "", "HTTP://Example.com", "", "HTTP://Example.com"},
      {"www.example.com/questionnaire.htm", false, "", "http://www.example.com/questionnaire.htm", "",
       "http://www.example.com/questionnaire.htm"},
      {"https://evil.example/CommandThinketNEWCARD", false, "", "https://evil.example/CommandThinketNEWCARD", "",
       "https://evil.example/CommandThinketNEWCARD"},
      {"http://exa mple.com/", false, "", "", "", "", true},
      {"ftp://example.com/file", false, "", "", "", "", true},
      {"  javascript:alert(1)", false, "", "", "", "", true},
      {"file:///etc/passwd", false, "", "", "", "", true},
      {"//evil.example/CommandThinketNEWCARD", false, "", "", "", "", true},
      {"\\\\evil.example\\CommandThinketNEWCARD", false, "", "", "", "", true},
      {"data:text/html,CommandThinketNEWCARD", false, "", "", "", "", true},
      {"CommandThinket" + std::string(kMaxCommandLength, 'x'), false, "", "", "", "", true},
      // Pages of the program's own go ahead.
      {own + "help/index.htm", true, "", "", "", ""},
      {"help/next.htm", true, "", "", "", ""},
  };

  for (const RouteCase& c : cases) {
    SCOPED_TRACE(LogSafe(c.url));
    // An earlier command already waits in every row, so the comparison shows both that new
    // commands go behind it and that other kinds of address leave it alone.
    queue.Append("CommandThinketEARLIER");
    owner.calls.clear();
    shell.opened.clear();
    log.lines.clear();
    // Cleared for each row, so that an empty lastCommand proves this navigation stored nothing.
    view.ClearLastCommandUrl();

    EXPECT_EQ(page.Navigate(c.url), c.letThrough);

    // For "CommandThinketNEWCARD" the queue must read EARLIER, then NEWCARD; for a toolbar command
    // just EARLIER.
    std::vector<std::string> expectedQueue = {"CommandThinketEARLIER"};
    if (!c.queued.empty()) expectedQueue.push_back(c.queued);
    EXPECT_EQ(QueueTexts(), expectedQueue);
    EXPECT_EQ(view.LastCommandUrl(), c.lastCommand);
    // An empty field stands for an empty list, not for a list with one empty string, hence the two
    // vectors.
    EXPECT_EQ(owner.calls, c.ownerCall.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.ownerCall});
    EXPECT_EQ(shell.opened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
    EXPECT_EQ(!log.lines.empty(), c.logged);
    for (const std::string& line : log.lines) EXPECT_EQ(line.find("Tok3n"), std::string::npos) << line;
  }
}

// A plain ViewOwner takes none of these commands. The navigation is stopped all the same, since
// the address is a command and not a page, and each one leaves exactly one log line.
TEST_F(ViewCtrlTest, CommandsWithoutAReceiverAreRefusedAndLogged) {
  ViewOwner nobody;
  view.SetOwner(&nobody);
  for (const char* url : {"CommandPracticeLOGON1", "CommandPatientLISTPROBLEMS", "CommandOneDiskFINISH",
                          "CommandTriageBoxNAVIGATETREE01"}) {
    // Cleared per command, so the count below belongs to this address alone.
    log.lines.clear();
    EXPECT_FALSE(page.Navigate(url)) << url;
    EXPECT_EQ(log.lines.size(), 1u) << url;
  }
  EXPECT_TRUE(queue.Empty());
}

// The word Urgent is cut out, the rest is queued behind the waiting MOVEELEMENT, and the owner is
// called before Navigate returns. Both commands are therefore in owner.processed, oldest first;
// running the urgent one ahead of the queue would break the order in which the page sent them.
TEST_F(ViewCtrlTest, AnUrgentCommandRunsWithEverythingQueuedBeforeItBeforeTheNavigationReturns) {
  queue.Append("CommandThinketMOVEELEMENT3#10*10*");
  ASSERT_TRUE(view.PageReady());

  EXPECT_FALSE(page.Navigate(std::string(kOwnAddress) + "CommandThinketUrgentFINISHONSCREENEDIT"));

  EXPECT_EQ(owner.processed,
            (std::vector<std::string>{"CommandThinketMOVEELEMENT3#10*10*", "CommandThinketFINISHONSCREENEDIT"}));
  EXPECT_EQ(view.LastCommandUrl(), "CommandThinketFINISHONSCREENEDIT");
  // The page was ready before the navigation, so it is the urgent command that ended this state.
  EXPECT_FALSE(view.PageReady());
  EXPECT_TRUE(queue.Empty());
}

// In the first address SETTEXT stands between the prefix and Urgent, so the text is queued whole
// and the owner is not called. In the second only the Urgent after the prefix is removed; the one
// at the end belongs to the text and stays.
TEST_F(ViewCtrlTest, OnlyUrgentRightAfterThePrefixMarksACommandUrgent) {
  EXPECT_FALSE(page.Navigate("CommandThinketSETTEXTUrgent: call Urgent care"));
  EXPECT_TRUE(owner.calls.empty());
  EXPECT_EQ(queue.Head(), "CommandThinketSETTEXTUrgent: call Urgent care");
  // Taken out by hand, or the urgent command below would make the owner process this one as well.
  queue.RemoveHead();

  EXPECT_FALSE(page.Navigate("CommandThinketUrgentSETTEXTUrgent"));
  EXPECT_EQ(owner.calls, std::vector<std::string>{"process"});
  EXPECT_EQ(owner.processed, std::vector<std::string>{"CommandThinketSETTEXTUrgent"});
}

// A nested urgent command must not start a second run. The hook navigates while the owner is
// inside ProcessQueuedCommands; the view then only queues REDRAW behind FINISHONSCREENEDIT, and
// the loop already under way takes both. That is why "process" is recorded once.
TEST_F(ViewCtrlTest, AnUrgentCommandMetWhileProcessingIsTakenBySameRun) {
  owner.duringProcessing = [&] {
    owner.duringProcessing = nullptr;
    page.Navigate("CommandThinketUrgentREDRAW");
  };
  page.Navigate("CommandThinketUrgentFINISHONSCREENEDIT");
  EXPECT_EQ(owner.calls, std::vector<std::string>{"process"});
  EXPECT_EQ(owner.processed,
            (std::vector<std::string>{"CommandThinketFINISHONSCREENEDIT", "CommandThinketREDRAW"}));
}

// The command is stored before anyone is asked to process it, so it is not lost when nobody does.
// It waits without the word Urgent. The two cases differ in the log: an owner that declines leaves
// one line, no owner at all leaves none.
TEST_F(ViewCtrlTest, WithoutAnOwnerThatProcessesAnUrgentCommandWaitsInTheQueue) {
  ViewOwner nobody;
  view.SetOwner(&nobody);
  EXPECT_FALSE(page.Navigate("CommandThinketUrgentFINISHONSCREENEDIT"));
  EXPECT_EQ(QueueTexts(), std::vector<std::string>{"CommandThinketFINISHONSCREENEDIT"});
  EXPECT_EQ(log.lines.size(), 1u);

  view.SetOwner(nullptr);
  log.lines.clear();
  EXPECT_FALSE(page.Navigate("CommandThinketUrgentREDRAW"));
  EXPECT_EQ(QueueTexts(), std::vector<std::string>{"CommandThinketREDRAW"});
  EXPECT_TRUE(log.lines.empty());
}

// While held, the view routes nothing: even a command address goes ahead as a plain navigation and
// the queue stays empty. A load finished in that time is remembered in LoadedWhileHeld.
TEST_F(ViewCtrlTest, HoldAndNavigationPermissionComeBeforeRouting) {
  view.SetHold(true);
  EXPECT_TRUE(page.Navigate("CommandThinketNEWCARD"));
  EXPECT_TRUE(queue.Empty());
  page.FinishLoading();
  EXPECT_TRUE(view.LoadedWhileHeld());
  view.SetHold(false);

  view.SetNavigationAllowed(false);
  EXPECT_FALSE(page.Navigate("help/index.htm"));
  view.AllowOneNavigation();
  // The single permission is used up here, so the same address is refused two lines further on.
  // Letting it through also ends PageReady until the new page has loaded.
  EXPECT_TRUE(page.Navigate("help/index.htm"));
  EXPECT_FALSE(view.PageReady());
  EXPECT_FALSE(page.Navigate("help/index.htm"));
  // A permitted navigation that is a command is still a command.
  view.AllowOneNavigation();
  // False alone could mean that the ban refused it; the queue head below shows that it was routed
  // as a command.
  EXPECT_FALSE(page.Navigate("CommandThinketNEWCARD"));
  EXPECT_EQ(queue.Head(), "CommandThinketNEWCARD");
}

// The address carries a web address behind the #, which must not be opened outside. The error page
// is recognised first: the user sees the message and the owner is asked to close the program.
TEST_F(ViewCtrlTest, TheNameLookupErrorPageClosesTheProgramTheNormalWay) {
  const std::string url = "res://ieframe.dll/dnserror.htm#http://www.nowhere.example/";
  env.ui.ExpectMessage("Failed Navigation error 95!").ExpectMessage(url);
  EXPECT_FALSE(page.Navigate(url));
  EXPECT_EQ(owner.calls, std::vector<std::string>{"close"});
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_TRUE(queue.Empty());
}

// The navigation stays refused when the shell cannot start the address; the failure reaches the
// user as a message and does not send the view to the page itself.
TEST_F(ViewCtrlTest, AWebAddressThatCannotBeOpenedSaysSo) {
  shell.answer = StartError::FileNotFound;
  env.ui.ExpectMessage("Failed to open 'https://example.com/'");
  EXPECT_FALSE(page.Navigate("https://example.com/"));
  EXPECT_EQ(env.ui.captions, std::vector<std::string>{"Problem"});
}

// Pending texts are used up by the load that injects them, and later loads must not repeat them.
// The steps below finish four loads: scripts only, body only, nothing pending, and scripts whose
// count was left at zero.
TEST_F(ViewCtrlTest, LoadCompletionInjectsThePendingScriptsAndBodyOnce) {
  page.body = "<BODY></BODY>";
  view.Pending().scripts = {"full java", "full drawing"};
  view.Pending().scriptCount = 2;
  view.ShowPage("/home/tkc.htm");
  EXPECT_FALSE(view.PageReady());
  page.FinishLoading();

  EXPECT_TRUE(view.PageReady());
  EXPECT_EQ(page.scripts, (std::vector<std::string>{"full java", "full drawing"}));
  EXPECT_EQ(page.body, "<BODY></BODY>");  // an empty pending body leaves the body as written
  EXPECT_EQ(view.Pending().scriptCount, 0);

  view.Pending().body = "<DIV id=text1></DIV>";
  page.FinishLoading();
  EXPECT_EQ(page.body, "<DIV id=text1></DIV>");
  page.body = "help page";
  page.FinishLoading();
  // The pending body was used up by the load before, so this one leaves the help page as it is.
  EXPECT_EQ(page.body, "help page");
  EXPECT_EQ(page.scripts.size(), 2u);

  // Script texts left without their count are still pending.
  page.scripts.clear();
  view.Pending().scripts = {"java only", ""};
  page.FinishLoading();
  // The count is zero here, yet the text is injected, and the empty second entry is skipped.
  EXPECT_EQ(page.scripts, std::vector<std::string>{"java only"});
}

// SaveScroll stores {15, 240} and the next finished load puts it back and forgets it, so the load
// after that leaves the page at its start. Without a document there is nothing to save, and
// RestoreScroll reports false.
TEST_F(ViewCtrlTest, TheSavedScrollPositionComesBackAfterTheNextLoadOnly) {
  EXPECT_FALSE(view.RestoreScroll());
  page.scroll = {15, 240};
  view.SaveScroll();
  page.scroll = {};
  page.FinishLoading();
  EXPECT_EQ(page.scroll, (ScrollPosition{15, 240}));
  page.scroll = {};
  page.FinishLoading();
  EXPECT_EQ(page.scroll, ScrollPosition{});

  page.LoseDocument();
  view.SaveScroll();
  EXPECT_FALSE(view.RestoreScroll());
}

// GetTitle(true) normally hands over the title and clears it, as with the Polyline text. A fast
// message, marked by <FM>, is returned but left in place, because the page still has to read it;
// for the same reason SendTitleCommand refuses to write over it.
TEST_F(ViewCtrlTest, ATitleCommandNeverOverwritesAFastMessageThePageHasNotRead) {
  page.title = "<FM><E>text3</E><ElemFocus>3</ElemFocus>";
  EXPECT_FALSE(view.SendTitleCommand("<APP>Print"));
  EXPECT_EQ(page.title, "<FM><E>text3</E><ElemFocus>3</ElemFocus>");
  EXPECT_EQ(view.GetTitle(true), "<FM><E>text3</E><ElemFocus>3</ElemFocus>");
  EXPECT_EQ(page.title, "<FM><E>text3</E><ElemFocus>3</ElemFocus>");

  page.title = "<S>3</S><Polyline>";
  EXPECT_EQ(view.GetTitle(true), "<S>3</S><Polyline>");
  EXPECT_EQ(page.title, "");
  EXPECT_TRUE(view.SendTitleCommand(TitleCommand("CheckSize")));
  EXPECT_EQ(page.title, "<APP>CheckSize");

  page.LoseDocument();
  EXPECT_FALSE(view.SendTitleCommand("*startLINEDRAWING"));
  EXPECT_EQ(view.GetTitle(false), "");
}

// Plays the page's side of the exchange: the view writes the title, clicks the element, and the
// click handler reads it.
class FastMessageTest : public ViewCtrlTest {
 protected:
  FastMessageTest() {
    // The page reads the title when the element is clicked, and clears it when
    // it has worked through it.
    page.onClick["FastMessageForProcess"] = [this](FakeBrowserPage& p) {
      // The title is stored as it stands at the click, so the list shows what the page saw and in
      // which order, even if the title changes later.
      read.push_back(p.title);
      if (pageProcesses) p.title.clear();
    };
  }
  std::vector<std::string> read;
  // Set to false for a page that is clicked but leaves its title standing.
  bool pageProcesses = true;
};

TEST_F(FastMessageTest, IsWrittenAndProcessedAtOnce) {
  std::string message = FastMessage().Element("text3").Point("XPos", 10, 20).Text();
  EXPECT_TRUE(view.SendFastMessage(kFastMessageElement, message));
  EXPECT_EQ(read, std::vector<std::string>{message});
  // Without a message the call only clicks, which has the page work through whatever the title
  // holds.
  EXPECT_TRUE(view.SendFastMessage(kFastMessageElement, std::nullopt));
  EXPECT_EQ(page.clicks.size(), 2u);
}

// The first click lets the page read and clear message 3; only then is message 4 written and
// clicked. Writing at once would lose message 3.
TEST_F(FastMessageTest, AnUnreadMessageIsFlushedFirstAndBothReachThePageInOrder) {
  page.title = "<FM><ElemFocus>3</ElemFocus>";
  EXPECT_TRUE(view.SendFastMessage(kFastMessageElement, "<FM><ElemFocus>4</ElemFocus>"));
  EXPECT_EQ(read, (std::vector<std::string>{"<FM><ElemFocus>3</ElemFocus>", "<FM><ElemFocus>4</ElemFocus>"}));
}

// The flushing click does not empty the title, so the new message is given up and logged, and the
// older one survives.
TEST_F(FastMessageTest, IsReportedUnsentWhenThePageStillHoldsTheOlderOne) {
  pageProcesses = false;
  page.title = "<FM><ElemFocus>3</ElemFocus>";
  EXPECT_FALSE(view.SendFastMessage(kFastMessageElement, "<FM><ElemFocus>4</ElemFocus>"));
  EXPECT_EQ(page.title, "<FM><ElemFocus>3</ElemFocus>");
  EXPECT_EQ(log.lines.size(), 1u);
}

// The two failures happen at different points. Without the element, message 4 is written but
// cannot be clicked through; without the document, message 5 is not even written, so titlesWritten
// holds only the first.
TEST_F(FastMessageTest, FailsWithoutTheElementOrTheDocument) {
  page.elements.erase("FastMessageForProcess");
  EXPECT_FALSE(view.SendFastMessage(kFastMessageElement, "<FM><ElemFocus>4</ElemFocus>"));
  page.LoseDocument();
  page.elements["FastMessageForProcess"] = "<div></div>";
  EXPECT_FALSE(view.SendFastMessage(kFastMessageElement, "<FM><ElemFocus>5</ElemFocus>"));
  EXPECT_EQ(page.titlesWritten, std::vector<std::string>{"<FM><ElemFocus>4</ElemFocus>"});
}

// Point writes two tags and derives the second name by turning X into Y and x into y, keeping the
// case: "dx" with -5 and 6 becomes <dx>-5</dx><dy>6</dy>. The page depends on this spelling and on
// the order of the calls.
TEST(FastMessageBuilderTest, TheYTagIsTheXTagWithY) {
  FastMessage message;
  message.Element("connect7").Point("fX", 1, 2).Point("mX", 3, 4).Point("dx", -5, 6).Item("ElemFocus", 3);
  EXPECT_EQ(message.Text(),
            "<FM><E>connect7</E><fX>1</fX><fY>2</fY><mX>3</mX><mY>4</mY><dx>-5</dx><dy>6</dy>"
            "<ElemFocus>3</ElemFocus>");
}

// Names must match in case, so "bold" is refused, and a FontSize value must be a plain number, so
// "4; x" is refused too. Print is accepted but goes to the page's own print call, which is why it
// is missing from the command list.
TEST_F(ViewCtrlTest, OnlyTheSixteenEditingCommandsReachThePage) {
  EXPECT_FALSE(view.ExecCommand("LiveResize", false, ""));
  EXPECT_FALSE(view.ExecCommand("bold", false, ""));
  EXPECT_TRUE(view.ExecCommand("Bold", false, ""));
  EXPECT_TRUE(view.ExecCommand("ForeColor", false, "#FF0000"));
  EXPECT_TRUE(view.ExecCommand("FontSize", false, "4"));
  EXPECT_FALSE(view.ExecCommand("FontSize", false, "4; x"));
  EXPECT_TRUE(view.ExecCommand("Print", true, ""));
  EXPECT_EQ(page.commands, (std::vector<FakeBrowserPage::Command>{
                               {"Bold", false, ""}, {"ForeColor", false, "#FF0000"}, {"FontSize", false, "4"}}));
  EXPECT_EQ(page.prints, 1);

  page.commandValues = {{"FontSize", "5"}, {"FontName", "Arial"}, {"LiveResize", "1"}};
  EXPECT_EQ(view.QueryCommandValue("FontSize"), "5");
  EXPECT_EQ(view.QueryCommandValue("FontName"), "Arial");
  // The page has a value for LiveResize, but the name is not permitted, so nothing is returned. An
  // empty value from the page, as below, counts as none as well.
  EXPECT_EQ(view.QueryCommandValue("LiveResize"), std::nullopt);
  page.commandValues["FontSize"] = "";
  EXPECT_EQ(view.QueryCommandValue("FontSize"), std::nullopt);

  page.LoseDocument();
  EXPECT_FALSE(view.ExecCommand("Bold", false, ""));
}

// The v: markup of text3 gets the namespace declaration put in front, while the plain span goes in
// unchanged. Each successful replacement clicks the update element once; the missing connect9
// fails without a click, so two clicks are expected.
TEST_F(ViewCtrlTest, ReplacedTextboxesAndConnectsKeepTheirNamespaceAndTheSubjectIsUpdated) {
  page.elements["text3"] = "<v:roundrect id=text3>old</v:roundrect>";
  page.elements["label4"] = "<span id=label4>old</span>";
  EXPECT_TRUE(view.ReplaceElement("text3", "<v:roundrect id=text3>new</v:roundrect>"));
  EXPECT_TRUE(view.ReplaceElement("label4", "<span id=label4>new</span>"));
  EXPECT_FALSE(view.ReplaceElement("connect9", "<v:curve/>"));

  EXPECT_EQ(page.elements["text3"],
            "<?xml:namespace prefix = v ns = \"urn:schemas-microsoft-com:vml\" /><v:roundrect id=text3>new</v:roundrect>");
  EXPECT_EQ(view.GetElementHTML("label4", true), "<span id=label4>new</span>");
  EXPECT_EQ(view.GetElementHTML("label4", false), "new");
  EXPECT_EQ(view.GetElementHTML("missing", true), "");
  EXPECT_EQ(page.clicks, (std::vector<std::string>{"ClickToUpdateSubjectRelativeToandChildren",
                                                   "ClickToUpdateSubjectRelativeToandChildren"}));

  EXPECT_TRUE(view.SetBodyHTML("<p>a</p>", false));
  EXPECT_TRUE(view.AppendBodyHTML("<p>b</p>"));
  EXPECT_EQ(page.body, "<p>a</p><p>b</p>");
}

}  // namespace
}  // namespace lantern
