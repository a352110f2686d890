/*
 * Runs card commands given as text against a small card in a fake page and checks what they leave
 * in the card, in the undo history, in the command context and in the page's title. A fixture
 * wires the processor to fakes for page, window, shell and log; table-driven cases build a fresh
 * one, prepare it, run their commands in order and then check. Questions and dialogs are answered
 * by expectations that have to be queued before the command that asks. File and sound cases add a
 * real temporary folder. The last tests drive the history through commands and also directly.
 */
#include "cardview/card_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "cardview/command_queue.h"
#include "cardview/history.h"
#include "cardview/title_message.h"
#include "cardview/view_ctrl.h"
#include "document/card.h"
#include "document/chapter.h"
#include "document/element_fragments.h"
#include "document/element_kinds.h"
#include "document/file_object_store.h"
#include "document/tagged_text.h"
#include "platform/fake/fake_browser_page.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_sound.h"
#include "platform/fake/recording_log.h"
#include "shell/settings.h"
#include "study/progress_list.h"
#include "study/test_scheduler.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TestEnvironment;

// Stands in for the window. It notes what the processor asks for and reports success, so a test
// can tell a command that wrote a whole page (an entry in `pages`) from one that got by with a
// fast message. Two fields below let a test change the replies.
class FakeHost final : public CardCommandHost {
 public:
  PageWriteResult WritePage(const CardPageRequest& request) override {
    pages.push_back(request);
    return {true, removeOnWrite};
  }
  bool ShowCard(Chapter&, Card& card) override {
    shownCards.push_back(&card);
    return true;
  }
  bool Organise(std::int32_t focalTextbox) override {
    organised.push_back(focalTextbox);
    return haveOrganiser;
  }
  std::vector<CardPageRequest> pages;
  std::vector<Card*> shownCards;
  // Goes back as the second field of each write result. With 1, a REDRAW is expected to mark the
  // chapter modified and to log one line, although the command itself edits nothing.
  std::size_t removeOnWrite = 0;
  // With false, Organise still notes the request but reports that nobody can carry it out, which
  // the processor turns into a "not available yet" message.
  bool haveOrganiser = true;
  std::vector<std::int32_t> organised;
};

// A card of three textboxes (0 the question, 1 and 2), connect 3 from 0 to 1
// and line 4 owned by 1, shown in a fake page; the processor works on it.
struct Fixture {
  // SetShell and SetLogSink replace program-wide objects and return the former ones, which are
  // kept for the destructor. The initialisers follow the order of the members below, so the shell
  // and the log exist before they are installed.
  Fixture() : view(page, queue), previousShell(SetShell(&shell)), previousLog(SetLogSink(&log)) {
    page.elements["FastMessageForProcess"] = "<div></div>";
    // The page reads a fast message at once and clears the title.
    page.onClick["FastMessageForProcess"] = [](FakeBrowserPage& p) { p.title.clear(); };
    view.ShowPage("/home/tkc.htm");
    page.FinishLoading();
    chapter.SetPath("/nowhere/Biology.tkb");
    card = chapter.AddCard(std::make_unique<Card>());
    card->number = "1";
    Fill(*card);
    context = CommandContextFor(chapter, *card, view, queue, history, host);
    // This first entry is the state that undo can return to. History sizes in the cases therefore
    // start at 1, and a command that records one change brings the size to 2.
    history.Snapshot(&chapter, *card);
    // A snapshot that adds an entry marks the chapter modified. The flag is cleared here so that a
    // case which finds it set knows that its own commands set it.
    chapter.modified = false;
  }
  // Puts back the former shell and log. Without this the globals would point into a destroyed
  // fixture as soon as the next case starts.
  ~Fixture() {
    SetShell(previousShell);
    SetLogSink(previousLog);
  }

  static void Fill(Card& into) {
    // The constructor takes number, x, y, text, height and width, in points. Textbox 1 thus covers
    // 20 to 320 across and 120 to 160 down, and the expected numbers in the cases are worked out
    // from these boxes. Changing a position or size here breaks many of them.
    into.elements.Append(std::make_unique<TextElement>(0, 20, 20, "Question", "40", "300"));
    into.elements.Append(std::make_unique<TextElement>(1, 20, 120, "Leaf", "40", "300"));
    into.elements.Append(std::make_unique<TextElement>(2, 400, 120, "Root", "40", "300"));
    into.elements.Append(std::make_unique<ConnectElement>(3, 0, 1));
    // Owner 1, offset (5, 50). Positions of owned elements are relative to the owner's corner, so
    // on the page the line starts at (20 + 5, 120 + 50) = (25, 170), just below its textbox.
    auto line = std::make_unique<PolylineElement>(4, 1, 5, 50, "#000000", "2");
    line->AddStep("10", "0");
    into.elements.Append(std::move(line));
  }

  // Puts the prefix in front, as the page sends it, so that cases can name the bare command word.
  void Run(std::string_view command) { commands.Run(std::string(kCardCommandPrefix) + std::string(command)); }
  CardElement* Element(std::int32_t number) { return card->FindElement(number); }
  // The cast is unchecked and the pointer is dereferenced at once. Use it only for a number that
  // exists and belongs to a textbox; for an element that may be gone, test Element() against null
  // first.
  TextElement& Text(std::int32_t number) { return *static_cast<TextElement*>(Element(number)); }
  // The last fast message written to the page, or "".
  std::string LastFast() const {
    // Searches from the newest title back, because other titles may have been written after the
    // last fast message. The current title is no help, since the fake page clears it when the
    // message is delivered.
    for (auto it = page.titlesWritten.rbegin(); it != page.titlesWritten.rend(); ++it) {
      if (it->starts_with(kFastMessageMark)) return *it;
    }
    return {};
  }
  // The card in the text form that history entries hold. Equality with the record of the history's
  // current entry therefore shows that the card has not changed since that entry was taken.
  std::string Record() const { return card->WriteRecord(true); }

  // Members are built in this order and destroyed in reverse. The view needs the page and the
  // queue before it, and the processor needs the context before it. The constructor assigns into
  // that same context afterwards, and cases change its fields later still; the processor is
  // expected to see those changes.
  TestEnvironment env;
  FakeBrowserPage page;
  CommandQueue queue;
  ViewCtrl view;
  FakeShell shell;
  Shell* previousShell;
  RecordingLog log;
  LogSink* previousLog;
  undo::History history;
  FakeHost host;
  Chapter chapter;
  Card* card = nullptr;
  CardCommandContext context;
  CardCommands commands{context};
};

// One row of a table. Expected messages, colours and forms belong in `prepare`, because `check`
// runs only after the last command, when the questions have already been asked.
struct Case {
  std::string name;
  std::vector<std::string> commands;
  std::function<void(Fixture&)> prepare;  // may be empty
  std::function<void(Fixture&)> check;
};

// The fixture is built inside the loop, so element numbers start again at 5 for the first addition
// and no case depends on the one before it. The trace puts the case's name into a failure message.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.prepare) c.prepare(f);
    for (const std::string& command : c.commands) f.Run(command);
    c.check(f);
  }
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(CardCommandWordTest, MatchesTheLongestWordAtTheStartOnly) {
  struct Row {
    std::string_view command, word, args;
  };
  // Several words begin with another word, so the longest must win: ALTERBACKGROUNDCOLOR is not
  // ALT with arguments, while ALTDOWN is ALT with "DOWN". The match is case-sensitive and starts
  // at the first character. Without a match the word is empty and the arguments are the whole
  // text.
  const Row rows[] = {
      {"ALTERWEIGHTINGOFENTIRECARD", "ALTERWEIGHTINGOFENTIRECARD", ""},
      {"ALTERBACKGROUNDCOLOR", "ALTERBACKGROUNDCOLOR", ""},
      {"ALTDOWN", "ALT", "DOWN"},
      {"JUMPNEWCARD", "JUMPNEWCARD", ""},
      {"NEWCARD", "NEWCARD", ""},
      {"DELETEELEMENTALL12", "DELETEELEMENTALL", "12"},
      {"DELETEELEMENT12", "DELETEELEMENT", "12"},
      {"MOVEELEMENTDRAGGED3*4*5", "MOVEELEMENTDRAGGED", "3*4*5"},
      {"MOVEELEMENT5#3*4*6", "MOVEELEMENT", "5#3*4*6"},
      {"ONSCREENCHANGESUBJECTANDADDCONNECTtext1*2*3", "ONSCREENCHANGESUBJECTANDADDCONNECT", "text1*2*3"},
      {"SINGLEADDELEMENTtext1*2*", "SINGLEADDELEMENT", "text1*2*"},
      {"ADDELEMENTtext1*2*3", "ADDELEMENT", "text1*2*3"},
      {"REDRAWSTOPDRAGELEMENT", "REDRAW", "STOPDRAGELEMENT"},
      // A text in the arguments is data, whatever words it holds.
      {"NAVIGATEplease REDRAW and UNDO", "NAVIGATE", "please REDRAW and UNDO"},
      {"xUNDO", "", "xUNDO"},
      {"undo", "", "undo"},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    std::string_view args;
    EXPECT_EQ(MatchCommandWord(row.command, &args), row.word) << row.command;
    EXPECT_EQ(args, row.args) << row.command;
  }
  // No word is hidden behind a shorter one.
  for (std::string_view word : CommandWords()) EXPECT_EQ(MatchCommandWord(word), word);
}

// The size search ends at a match, at a reversal (keeping the closer width)
// or after its fixed number of steps, whatever the measurement does.
TEST(CardCommandWordTest, SizeSearchIsBounded) {
  // `measure` gives the page's size for a trial width. In the first row the search climbs from
  // 200: width 244 measures 298, width 245 measures 300 and is taken. In the second it comes down
  // from 300 and stops at 246, because a difference of 1 is accepted. With target 1006, width 100
  // is 6 off and width 101 only 4 off, so the later width wins.
  struct Row {
    std::int32_t start, target;
    std::function<std::int32_t(std::int32_t)> measure;
    std::int32_t width;
  };
  const Row rows[] = {
      {200, 300, [](std::int32_t w) { return (w - 20) * 4 / 3; }, 245},
      {300, 300, [](std::int32_t w) { return (w - 20) * 4 / 3; }, 246},  // 301: close enough
      {90, 1005, [](std::int32_t w) { return w * 10; }, 100},  // 1000 and 1010 are as close: the first stays
      {90, 1004, [](std::int32_t w) { return w * 10; }, 100},
      {90, 1006, [](std::int32_t w) { return w * 10; }, 101},
      {50, 999, [](std::int32_t) { return 0; }, 50},  // never closer: the start stays
      {50, 5, [](std::int32_t w) { return w; }, 6},
  };
  for (const Row& row : rows) EXPECT_EQ(SearchShapeWidth(row.start, row.target, row.measure), row.width) << row.target;
}

// Two different refusals: a text that matches no command word, and a known word whose window does
// not exist yet. Both must end in a message to the user and leave the card exactly as its last
// history entry has it.
TEST(CardCommandWordTest, UnknownCommandsAndLaterWindowsAreAnswered) {
  Fixture f;
  f.env.ui.ExpectMessage("unknown command ...xUNDO");
  f.env.ui.ExpectMessage("EDITMCQ is not available yet.");
  f.Run("xUNDO");
  f.Run("EDITMCQ");
  EXPECT_EQ(f.env.ui.captions.back(), "Not available");
  EXPECT_EQ(f.Record(), f.history.CursorEntry()->record);
}

TEST(CardCommandsTest, EditingAndAdding) {
  const std::string startEdit = "STARTONSCREENEDITTEXT1";
  RunCases({
      {"start editing", {startEdit}, {},
       [](Fixture& f) {
         // Mode 4 goes together with an edited textbox. The cases below expect mode 1 again once
         // an edit has finished or could not begin.
         EXPECT_EQ(f.context.studyMode, 4);
         EXPECT_EQ(f.context.editedTextbox, 1);
         EXPECT_EQ(f.LastFast(), "<FM><CEditTxtActive>true</CEditTxtActive>");
       }},
      {"start editing a missing textbox", {"STARTONSCREENEDITTEXT9"},
       [](Fixture& f) { f.env.ui.ExpectMessage("Not editing !"); },
       [](Fixture& f) { EXPECT_EQ(f.context.studyMode, 1); }},
      {"typed text is read back cleaned, with the connects redrawn", {startEdit, "FINISHONSCREENEDIT"},
       [](Fixture& f) {
         // Stands for what the learner typed into the page. The surrounding div belongs to the
         // page, and the script has to disappear together with its content, so only "Green
         // <b>leaf</b>" may reach the card.
         f.page.elements["textdiv1"] = "<div>Green <b>leaf</b><script>alert(1)</script></div>";
       },
       [](Fixture& f) {
         EXPECT_EQ(FromStoredHtml(f.Text(1).text), "Green <b>leaf</b>");
         EXPECT_TRUE(f.chapter.modified);
         // The starting entry plus one for the whole edit. Redrawing the connects on the page adds
         // no entry of its own.
         EXPECT_EQ(f.history.Size(), 2u);
         EXPECT_TRUE(f.LastFast().starts_with("<FM><E>connect3</E><InnerHTML><v:curve"));
         EXPECT_EQ(f.context.studyMode, 1);
       }},
      {"a textbox added at a point is edited at once", {"ADDELEMENTtext100*200*1"}, {},
       [](Fixture& f) {
         // New elements are numbered after the highest number in use. The fixture ends at 4, so
         // the first addition is 5 and the next is 6; the cases that follow rely on this.
         ASSERT_NE(f.Element(5), nullptr);
         EXPECT_EQ(f.Text(5).x, 100);
         EXPECT_EQ(f.Text(5).y, 200);
         EXPECT_EQ(f.Text(5).text, DataPlaceholder());
         EXPECT_EQ(f.card->elements.Size(), 6u);  // no join option: no connect
         ASSERT_EQ(f.host.pages.size(), 1u);
         EXPECT_EQ(f.host.pages[0].purpose, PagePurpose::OnscreenEdit);
         EXPECT_EQ(f.host.pages[0].argument, "5");
       }},
      {"with the join option the new textbox is connected", {"ADDELEMENTtext100*200*1"},
       [](Fixture& f) { f.context.joinOption = true; },
       [](Fixture& f) {
         ASSERT_NE(f.Element(6), nullptr);
         // The third argument of ADDELEMENT, here 1, is the textbox the new one is joined from. It
         // is given in the previous case as well, where the join option is off and no connect
         // appears.
         EXPECT_EQ(f.Element(6)->from, 1);
         EXPECT_EQ(f.Element(6)->to, 5);
       }},
      {"bad positions add nothing", {"ADDELEMENTtext100*abc*1", "ADDELEMENTtext100*9999999*1", "ADDELEMENTtext*"},
       {},
       [](Fixture& f) {
         // A word instead of a number, a coordinate far out of range and missing fields are each
         // refused before anything is added. Each refusal writes one log line, hence 3.
         EXPECT_EQ(f.card->elements.Size(), 5u);
         EXPECT_EQ(f.log.lines.size(), 3u);
         EXPECT_FALSE(f.chapter.modified);
       }},
      {"connects between textboxes", {"ADDCONNECT1*2", "QUICKADDCONNECTtext2text0"}, {},
       [](Fixture& f) {
         // Two connects are made by two commands, numbered 5 and 6, and each is a history entry of
         // its own: 1 + 2 = 3. The quick form names both ends as element ids, "text2" then
         // "text0".
         ASSERT_NE(f.Element(5), nullptr);
         EXPECT_EQ(f.Element(5)->from, 1);
         EXPECT_EQ(f.Element(6)->from, 2);
         EXPECT_EQ(f.Element(6)->to, 0);
         EXPECT_EQ(f.history.Size(), 3u);
       }},
      {"never a connect to a missing or non-textbox element",
       {"ADDCONNECT1*77", "ADDCONNECT1*4", "ADDCONNECT1*1", "QUICKADDCONNECTtext1text", "ADDCONNECTx*2"}, {},
       [](Fixture& f) {
         // The five commands fail for five reasons: 77 does not exist, 4 is a line, 1 would lead
         // to itself, the second id has no number, and "x" is no number.
         EXPECT_EQ(f.card->elements.Size(), 5u);
         EXPECT_EQ(f.log.lines.size(), 5u);
       }},
      {"a double-clicked connect leaves without a new page", {"DOUBLECLICKCONNECTconnect1_3"}, {},
       [](Fixture& f) {
         // The number that counts is the one after the underscore, 3. The page is only told to
         // empty that element and rename it, so no full page is written.
         EXPECT_EQ(f.Element(3), nullptr);
         EXPECT_TRUE(f.host.pages.empty());
         EXPECT_EQ(f.LastFast(), "<FM><E>connect3</E><InnerHTML></InnerHTML><Rename>deleted</Rename>");
       }},
      {"a new textbox to the right of the edited one", {startEdit, "ONSCREENCHANGESUBJECTRIGHTADDTEXTBOX"}, {},
       [](Fixture& f) {
         // The x of the edited box, its width and a gap of 10 give 330. The edit then moves on to
         // the new box.
         EXPECT_EQ(f.Text(5).x, 20 + 300 + 10);
         EXPECT_EQ(f.Text(5).y, 120);
         EXPECT_EQ(f.context.editedTextbox, 5);
       }},
      {"left of a box at x 100 lies at -110", {"STARTONSCREENEDITTEXT2", "ONSCREENCHANGESUBJECTLEFTADDTEXTBOX"},
       [](Fixture& f) { f.Text(2).x = 100; },
       [](Fixture& f) { EXPECT_EQ(f.Text(5).x, -110); }},
      {"MORE connects the new box below", {startEdit, "RETURNFUNCTION2"}, {},
       [](Fixture& f) {
         // Below means the y of the edited box, its height and a gap of 10, so 170. The connect is
         // made here although the join option has not been set.
         EXPECT_EQ(f.Text(5).y, 120 + 40 + 10);
         EXPECT_EQ(f.Element(6)->from, 1);
         EXPECT_EQ(f.Element(6)->to, 5);
       }},
      {"a click on another textbox moves the edit there", {startEdit, "ONSCREENCHANGESUBJECTtext2*30*40"}, {},
       [](Fixture& f) {
         EXPECT_EQ(f.context.editedTextbox, 2);
         const std::string fast = f.LastFast();
         // One message finishes both boxes' highlighting, places the cursor at the clicked point
         // and moves the focus. It also redraws connect 3, which touches the textbox left behind
         // and whose curve depends on that box's size.
         EXPECT_TRUE(fast.starts_with("<FM><E>text1</E><CMD>FinishHighlight</CMD><E>text2</E><CMD>FinishHighlight</CMD>"
                                      "<XCursor>30</XCursor><YCursor>40</YCursor><ElemFocus>2</ElemFocus>"
                                      "<E>connect3</E><InnerHTML><v:curve"))
             << fast;
       }},
      {"the size feedback stores the closest width", {startEdit, "NEWSHAPESIZE<WS>200</WS><HS>40</HS><WT>300</WT><HT>20</HT>"},
       {},
       [](Fixture& f) {
         // WS and HS are the present width and height, WT and HT the size reported back to the
         // page. The search is the one from the first row of the size table: start 200, target
         // 300, result 245. The confirmation repeats 300 and 20 and adds the stored 245 and 40.
         EXPECT_EQ(f.Text(1).width, "245");  // (245 - 20) x 4/3 = 300
         EXPECT_EQ(f.Text(1).height, "40");
         EXPECT_EQ(f.page.title, "<APP>ConfirmingSIZERECIEVED300 20 245 40");
       }},
      {"Alt moves the edited box one point", {startEdit, "ALTDOWN", "ALTLEFT"}, {},
       [](Fixture& f) {
         // ALTDOWN adds 1 to y and ALTLEFT takes 1 from x, so (20, 120) becomes (19, 121). The
         // message carries the position after the last step.
         EXPECT_EQ(f.Text(1).x, 19);
         EXPECT_EQ(f.Text(1).y, 121);
         EXPECT_EQ(f.LastFast(), "<FM><NX>19</NX><NY>121</NY>");
       }},
      {"Alt without an edited box redraws", {"ALTDOWN"}, {},
       [](Fixture& f) {
         EXPECT_EQ(f.Text(1).y, 120);
         ASSERT_EQ(f.host.pages.size(), 1u);
         EXPECT_EQ(f.host.pages[0].purpose, PagePurpose::Plain);
       }},
      {"JTB goes to the nearest box that way and stays when there is none", {startEdit, "JTBUP", "JTBUP"}, {},
       [](Fixture& f) { EXPECT_EQ(f.context.editedTextbox, 0); }},
  });
}

TEST(CardCommandsTest, Moving) {
  RunCases({
      {"a dragged textbox takes its decorations and connects along", {"MOVEELEMENTDRAGGED300*400*1"}, {},
       [](Fixture& f) {
         EXPECT_EQ(f.Text(1).x, 300);
         EXPECT_EQ(f.Text(1).y, 400);
         // The line's offset stays at 5 because its owner moved. Only its points on the page
         // change, to 300 + 5 = 305 and 400 + 50 = 450, which is why the message has to carry
         // them.
         EXPECT_EQ(f.Element(4)->x, 5);  // stored relative to its owner
         const std::string fast = f.LastFast();
         EXPECT_TRUE(fast.starts_with("<FM><E>text1</E><XPos>300</XPos><YPos>400</YPos><E>polyline4</E><Pts>305pt,450pt"));
         EXPECT_TRUE(Contains(fast, "<E>connect3</E><InnerHTML><v:curve"));
         EXPECT_TRUE(fast.ends_with("<InitUnselect>t</InitUnselect>"));
         EXPECT_TRUE(f.chapter.modified);
       }},
      {"with move-relative the decorations stay on the page", {"MOVEELEMENTDRAGGED300*400*1"},
       [](Fixture& f) { f.context.moveRelative = true; },
       [](Fixture& f) {
         // The textbox moves by 280 both ways (20 to 300, 120 to 400), so the offset drops by 280.
         // On the page the line keeps its place: 300 - 275 = 25 and 400 - 230 = 170. Its points
         // are unchanged there, so the message leaves it out.
         EXPECT_EQ(f.Element(4)->x, 5 - 280);
         EXPECT_EQ(f.Element(4)->y, 50 - 280);
         EXPECT_FALSE(Contains(f.LastFast(), "polyline4"));
       }},
      {"a connect end dropped on its textbox moves along it", {"MOVEELEMENT1#200*150*3"}, {},
       [](Fixture& f) {
         auto& connect = static_cast<ConnectElement&>(*f.Element(3));
         // The end is stored as a distance from the middle of its textbox, here (20 + 300 / 2, 120
         // + 40 / 2) = (170, 140). A drop at (200, 150) gives (30, 10). The number before # names
         // the textbox it was dropped on.
         EXPECT_EQ(connect.endDx, 200 - (20 + 150));
         EXPECT_EQ(connect.endDy, 150 - (120 + 20));
       }},
      {"a connect end cannot go to another textbox", {"MOVEELEMENT2#400*150*3"},
       [](Fixture& f) { f.env.ui.ExpectMessage("Cannot move this connect to a different Text"); },
       [](Fixture& f) { EXPECT_EQ(static_cast<ConnectElement&>(*f.Element(3)).endDx, 0); }},
      {"a line dragged moves by the distance in pixels", {"MOVEELEMENTDRAGGED40*-20*4"}, {},
       [](Fixture& f) {
         // The page reports pixels and the card keeps points, at 3 points to 4 pixels. A drag of
         // (40, -20) is therefore (30, -15), and (5, 50) becomes (35, 35).
         EXPECT_EQ(f.Element(4)->x, 35);
         EXPECT_EQ(f.Element(4)->y, 35);
       }},
      {"a selection moves; owned objects outside it stay", {"MOVESELECTION30*150*0*140*520*80"}, {},
       [](Fixture& f) {
         // The frame (0,105)-(390,165) in points holds textbox 1 only.
         EXPECT_EQ(f.Text(1).x, 20 + 30);
         EXPECT_EQ(f.Text(1).y, 120 + 45);
         EXPECT_EQ(f.Element(4)->x, 5 - 30);
         EXPECT_EQ(f.Element(4)->y, 50 - 45);
         EXPECT_EQ(f.Text(2).x, 400);
       }},
      {"bad moves change nothing",
       {"MOVEELEMENTDRAGGED1*2*99", "MOVEELEMENTDRAGGED1*2", "MOVEELEMENTDRAGGED1*200000*1", "MOVEELEMENTx#1*2*3"}, {},
       [](Fixture& f) {
         // A missing element, a missing field, a coordinate out of range and a textbox number that
         // is no number. None of them may change the card.
         EXPECT_EQ(f.Record(), f.history.CursorEntry()->record);
         EXPECT_GE(f.log.lines.size(), 4u);  // each refusal is logged
       }},
  });
}

TEST(CardCommandsTest, Drawing) {
  RunCases({
      {"a line collected from the title", {"FINISHEDPOLYLINE"},
       [](Fixture& f) {
         f.page.title = "<S>1</S><Polyline><sX>30</sX><sY>140</sY><X>40.5</X><Y>150</Y><X>50</X><Y>150</Y>";
       },
       [](Fixture& f) {
         ASSERT_NE(f.Element(5), nullptr);
         auto& line = static_cast<PolylineElement&>(*f.Element(5));
         EXPECT_EQ(line.owner, 1);
         // Points arrive as page positions, and the owner comes from the S tag. The start (30,
         // 140) less the corner (20, 120) of textbox 1 gives (10, 20). The fraction in 40.5 is
         // dropped, as the points read back show.
         EXPECT_EQ(line.x, 10);
         EXPECT_EQ(line.y, 20);
         EXPECT_EQ(line.PagePoints({20, 120}), "30pt,140pt,40pt,150pt,50pt,150pt");
         // The collected points are removed from the title once they are used. The next case shows
         // the reverse: a title that holds a command is left for its own reader.
         EXPECT_TRUE(f.page.title.empty());
         EXPECT_EQ(f.history.Size(), 2u);
       }},
      {"a title command is not drawing data", {"FINISHEDPOLYLINE"},
       [](Fixture& f) { f.page.title = "<APP>CheckSize"; },
       [](Fixture& f) {
         EXPECT_EQ(f.card->elements.Size(), 5u);
         EXPECT_EQ(f.page.title, "<APP>CheckSize");
       }},
      {"circle and rectangle owned by the subject",
       {"STARTINGADDGRAPHIC2", "FINISHEDCIRCLE<sX>410</sX><sY>130</sY><fX>20</fX><fY>10</fY>",
        "FINISHEDRECT<sX>410</sX><sY>130</sY><fX>20</fX><fY>10</fY>"},
       [](Fixture& f) { f.context.graphicTool = 'F'; },
       [](Fixture& f) {
         auto& circle = static_cast<CircleElement&>(*f.Element(5));
         EXPECT_EQ(circle.owner, 2);
         EXPECT_EQ(circle.x, 10);
         // A drawn extent of 20 is stored as a diameter of 21. Likewise the rectangle below starts
         // at 11 where the circle, drawn from the same point, starts at 10. Both are measured from
         // the corner of textbox 2 at x 400.
         EXPECT_EQ(circle.horizontalDiameter, 21);
         EXPECT_EQ(circle.fillColour, "#000000");
         auto& rect = static_cast<PolylineElement&>(*f.Element(6));
         EXPECT_TRUE(rect.IsRectangle());
         EXPECT_EQ(rect.x, 11);
         // Drawing stays switched on after each shape, which is why one STARTINGADDGRAPHIC serves
         // both commands of this case.
         EXPECT_EQ(f.context.studyMode, 5);
         EXPECT_EQ(f.host.pages.back().purpose, PagePurpose::AddGraphic);
       }},
      {"arrow and fill on a drawn line; other kinds are told no", {"ADDARROW4", "FILL4", "ADDARROW1", "FILL0"},
       [](Fixture& f) {
         f.env.ui.ExpectMessage("Can only add arrowheads to lines you have drawn");
         f.env.ui.ExpectMessage("Fill only available for shapes such as drawn lines");
       },
       [](Fixture& f) {
         auto& line = static_cast<PolylineElement&>(*f.Element(4));
         EXPECT_EQ(line.endArrow, "Open");
         EXPECT_EQ(line.fillColour, "#000000");
       }},
  });
}

TEST(CardCommandsTest, DeletingAndTheWholeCard) {
  RunCases({
      {"a textbox goes with its connects and decorations", {"DELETEELEMENT1"}, {},
       [](Fixture& f) {
         EXPECT_EQ(f.card->elements.Size(), 2u);
         EXPECT_EQ(f.Element(3), nullptr);
         EXPECT_EQ(f.Element(4), nullptr);
         EXPECT_EQ(f.host.pages.size(), 1u);
       }},
      {"all drawings of an object after the question", {"DELETEELEMENTALL1"},
       [](Fixture& f) { f.env.ui.ExpectMessage("DELETE ALL OF THE LINES/DRAWING", Answer::Yes); },
       [](Fixture& f) {
         EXPECT_EQ(f.Element(4), nullptr);
         EXPECT_NE(f.Element(1), nullptr);
       }},
      {"a frame deletes what lies inside it; an empty frame nothing",
       {"SELECTCOMMANDDel 0*0*1*1*", "SELECTCOMMANDDel 520*140*450*100*"}, {},
       [](Fixture& f) {
         // The frame is x, y, width and height in pixels: 390 to 727.5 across and 105 to 180 down
         // in points. Textbox 2, from (400, 120) to (700, 160), lies wholly inside. The first,
         // tiny frame holds nothing and adds no history entry, so the size is 2 and not 3.
         EXPECT_EQ(f.Element(2), nullptr);
         EXPECT_EQ(f.card->elements.Size(), 4u);
         EXPECT_EQ(f.history.Size(), 2u);
       }},
      {"put behind", {"PUTBEHIND4", "PUTBEHIND0"},
       [](Fixture& f) { f.env.ui.ExpectMessage("This is the first Text, and must always be on top"); },
       [](Fixture& f) { EXPECT_EQ(ElementList::NextOf(f.card->elements.Head())->number, 4); }},
      {"a line handed to another textbox keeps its place", {"REASSOCIATEELEMENT2*4"}, {},
       [](Fixture& f) {
         EXPECT_EQ(f.Element(4)->owner, 2);
         // The line's place on the page, 20 + 5 = 25, is kept and expressed from the new owner's
         // corner at 400, which gives -375.
         EXPECT_EQ(f.Element(4)->x, 5 + 20 - 400);
       }},
      {"background colour, in lower case", {"ALTERBACKGROUNDCOLOR"},
       [](Fixture& f) { f.env.ui.ExpectColour("#AABBCC"); },
       [](Fixture& f) { EXPECT_EQ(f.card->backgroundColour, "#aabbcc"); }},
      {"white is no colour", {"ALTERBACKGROUNDCOLOR"},
       [](Fixture& f) {
         // A colour is set beforehand so that the empty string in the check can only come from
         // choosing white, and not from the card's starting state.
         f.card->backgroundColour = "#123456";
         f.env.ui.ExpectColour("#FFFFFF");
       },
       [](Fixture& f) { EXPECT_EQ(f.card->backgroundColour, ""); }},
      {"a cancelled colour changes nothing", {"ALTERBACKGROUNDCOLOR"},
       [](Fixture& f) {
         f.card->backgroundColour = "#123456";
         f.env.ui.ExpectColour(std::nullopt);
       },
       [](Fixture& f) {
         EXPECT_EQ(f.card->backgroundColour, "#123456");
         EXPECT_EQ(f.history.Size(), 1u);
       }},
      {"connects made invisible", {"TOGGLEALLCONNECTVISIBILITY"},
       [](Fixture& f) { f.env.ui.ExpectMessage("made INVISIBLE", Answer::No); },
       [](Fixture& f) { EXPECT_EQ(static_cast<ConnectElement&>(*f.Element(3)).lineWidth, "0"); }},
      {"the join option from its question", {"JOINLASTTEXTTONEWTEXTTOGGLE"},
       [](Fixture& f) { f.env.ui.ExpectMessage("JOIN TEXTBOXES WITH CONNECTS?", Answer::Yes); },
       [](Fixture& f) { EXPECT_TRUE(f.context.joinOption); }},
      {"the last textbox of a card stays", {"DELETEELEMENT1", "DELETEELEMENT2", "DELETEELEMENT0"}, {},
       [](Fixture& f) {
         // The first two deletions are allowed and also take the connect and the line with them.
         // The third meets the only textbox left and is refused, so exactly that one element
         // remains.
         EXPECT_EQ(f.card->elements.Size(), 1u);
         EXPECT_TRUE(f.card->elements.Head()->IsText());
       }},
      {"elements taken off after a failed fragment are recorded", {"REDRAW"},
       [](Fixture& f) { f.host.removeOnWrite = 1; },
       [](Fixture& f) {
         EXPECT_TRUE(f.chapter.modified);
         EXPECT_EQ(f.log.lines.size(), 1u);
       }},
  });
}

TEST(CardCommandsTest, TestingAnswersAndFiles) {
  // The scheduler keeps references to the settings and the list, so both are declared before it
  // and outlive it. All three stand outside the cases; only the first case hands the scheduler to
  // its context.
  Settings settings;
  ProgressList list;
  TestScheduler scheduler(list, settings);
  RunCases({
      {"three right clicks bring a grade round to correct",
       {"FINISHEDTESTINGRIGHTCLK1", "FINISHEDTESTINGRIGHTCLK1", "FINISHEDTESTINGRIGHTCLK1"},
       [&](Fixture& f) {
         f.context.scheduler = &scheduler;
         // ShowCard makes the card current and unmarks its textboxes, so the mark has to be set
         // after it. The clicks then step through connect 3, the one that leads into textbox 1,
         // and the third step arrives back at Correct.
         scheduler.ShowCard(f.chapter, *f.card, true);
         f.Text(1).answerState = AnswerState::Correct;
       },
       [](Fixture& f) { EXPECT_EQ(f.Text(1).answerState, AnswerState::Correct); }},
      {"an unknown textbox", {"FINISHEDTESTINGRIGHTCLK8"},
       [](Fixture& f) { f.env.ui.ExpectMessage("Error 82.. cannot modify unknown"); },
       [](Fixture& f) { EXPECT_EQ(f.log.lines.size(), 1u); }},
      {"no marks in demo mode", {"FINISHEDTESTINGRIGHTCLK1"},
       [](Fixture& f) {
         f.context.demoMode = true;
         f.env.ui.ExpectMessage("Demo mode.. you cannot mark yourself");
       },
       [](Fixture& f) { EXPECT_EQ(f.Text(1).answerState, AnswerState::NotMarked); }},
      {"links open through the shell, a missing file is reported", {"LINKNAV5", "LINKNAV6"},
       [](Fixture& f) {
         f.card->elements.Append(std::make_unique<LinkElement>(5, 1, 300, "https://example.org/a b", -1, ""));
         // The address is turned into a plain path before the file is looked for. As the file is
         // missing, the user gets a message and the shell is not asked, so only the first link
         // shows up in `opened`.
         f.card->elements.Append(std::make_unique<LinkElement>(6, 1, 300, "file:///nowhere/x.pdf", -1, ""));
         f.env.ui.ExpectMessage("Unable to find file '/nowhere/x.pdf'");
       },
       [](Fixture& f) { EXPECT_EQ(f.shell.opened, std::vector<std::string>{"https://example.org/a b"}); }},
  });
}

// The chapter in a real folder, with its store, the sound device and the
// copies of stored files faked.
struct FilesFixture : Fixture {
  // Makes up a path from number and extension without touching the disk. Object 7 with ".wav"
  // becomes "/copies/7.wav", which the sound case can compare exactly.
  struct Copies final : MediaCopies {
    std::optional<std::string> TempCopy(const std::string&, std::string_view number, std::uint32_t,
                                        std::string_view extension) override {
      return "/copies/" + std::string(number) + std::string(extension);
    }
    std::string ProgramFolder() const override { return "/home/"; }
  };
  FilesFixture() : previousSound(SetSound(&sound)), previousCopies(SetMediaCopies(&copies)) {
    // Replaces the base fixture's path, whose folder does not exist, because the store keeps its
    // files by the chapter's path and these cases really write. The program folder moves too:
    // recordings are made there, and the cases look for them.
    chapter.SetPath(folder.File("Biology.tkb"));
    context.programFolder = folder.path().string() + "/";
  }
  ~FilesFixture() {
    SetSound(previousSound);
    SetMediaCopies(previousCopies);
  }
  // Asks the real store, so an element whose number or checksum does not match what was stored is
  // found out.
  bool Stored(std::int32_t number, std::uint32_t checksum, std::string_view extension) {
    return TheFileObjectStore().HasObject(chapter.Path(), number, checksum, extension);
  }

  testing::TempFolder folder;
  FakeSound sound;
  SoundDevice* previousSound;
  Copies copies;
  MediaCopies* previousCopies;
};

TEST(CardCommandsTest, LabelsAndLinks) {
  RunCases({
      {"a label as its form says; markup kept as text, a bad angle refused", {"STARTINGADDGRAPHIC1", "ADDLABEL40*160"},
       [](Fixture& f) {
         // The answers are text, size, angle, font and colour. "ten" is not a number, so the angle
         // stays 0 and one log line is written, while the other fields are still accepted.
         f.env.ui.ExpectForm("Label", std::vector<std::string>{"a <b>bold</b> label", "20", "ten", "Arial", "#FF0000"});
       },
       [](Fixture& f) {
         ASSERT_EQ(f.env.ui.forms.size(), 1u);
         EXPECT_EQ(f.env.ui.forms[0][0].value, "Please Add Label Here");
         auto& label = static_cast<LabelElement&>(*f.Element(5));
         EXPECT_EQ(label.owner, 1);
         // The click at (40, 160) less the corner (20, 120) of the owner gives (20, 40).
         EXPECT_EQ(label.x, 20);
         EXPECT_EQ(label.y, 40);
         EXPECT_EQ(label.text.find('<'), std::string::npos);
         EXPECT_EQ(label.size, 20);
         EXPECT_EQ(label.angle, 0);
         EXPECT_EQ(label.colour, "#FF0000");
         EXPECT_EQ(f.context.lastLabelText, "a <b>bold</b> label");
         EXPECT_EQ(f.log.lines.size(), 1u);
         EXPECT_EQ(f.history.Size(), 2u);
       }},
      {"a cancelled label form leaves the card as it was", {"STARTINGADDGRAPHIC1", "ADDLABEL40*160"},
       [](Fixture& f) { f.env.ui.ExpectForm("Label", std::nullopt); },
       [](Fixture& f) {
         EXPECT_EQ(f.card->elements.Size(), 5u);
         EXPECT_EQ(f.context.studyMode, 1);
         EXPECT_EQ(f.host.pages.back().purpose, PagePurpose::Plain);
         EXPECT_EQ(f.history.Size(), 1u);
       }},
      {"a new link gets its target from its form", {"ADDLINK1"},
       [](Fixture& f) { f.env.ui.ExpectForm("Link", std::vector<std::string>{"Physics", "3"}); },
       [](Fixture& f) {
         // ADDLINK puts an empty link on the card and leaves its form in the queue, so nothing is
         // asked until RunQueued. The two steps are separate history entries, which makes 3 with
         // the starting one.
         EXPECT_TRUE(f.commands.RunQueued());
         auto& link = static_cast<LinkElement&>(*f.Element(5));
         EXPECT_EQ(link.owner, 1);
         EXPECT_EQ(link.targetChapter, "Physics");
         EXPECT_EQ(link.targetCard, 3);
         EXPECT_EQ(f.history.Size(), 3u);
       }},
      {"a link whose form is cancelled or whose target is refused leaves the card", {"ADDLINK1", "ADDLINK2"},
       [](Fixture& f) {
         f.env.ui.ExpectForm("Link", std::nullopt);
         // The chapter name holds a control character and the card number is no number; each is
         // refused with a log line of its own. The hex escape ends before "logy" because l is not
         // a hex digit.
         f.env.ui.ExpectForm("Link", std::vector<std::string>{"Bio\x01logy", "x"});
       },
       [](Fixture& f) {
         // Both links were added before either form ran, so two queued commands are waiting. Each
         // form that brings no target removes its link again.
         EXPECT_TRUE(f.commands.RunQueued());
         EXPECT_TRUE(f.commands.RunQueued());
         EXPECT_EQ(f.card->elements.Size(), 5u);
         EXPECT_EQ(f.log.lines.size(), 2u);  // the target and the card number refused
         f.commands.Run("UNDO");
         EXPECT_EQ(f.card->elements.Size(), 6u);  // the undone removal brings the empty link back
       }},
  });
}

TEST(CardCommandsTest, PicturesAndSounds) {
  // Like Case, but on the fixture with files, and with a hook that receives the index of the
  // command about to run. It lets the sound device change between two commands of the same case,
  // which `prepare` cannot do.
  struct FileCase {
    std::string name;
    std::vector<std::string> commands;
    std::function<void(FilesFixture&)> prepare;
    std::function<void(FilesFixture&)> check;
    std::function<void(FilesFixture&, std::size_t)> beforeCommand = {};  // may be empty
  };
  const std::vector<FileCase> cases = {
      {"a picture from a file goes into the store and onto the card", {"STARTINGADDGRAPHIC2", "ADDIMAGE410*140"},
       [](FilesFixture& f) {
         // The bytes are no picture and the case still expects them to be stored, so this path
         // must not depend on decoding the file.
         testing::WriteFile(f.folder.File("leaf.png"), "not really a png");
         f.env.ui.ExpectOpenFile(f.folder.File("leaf.png"));
       },
       [](FilesFixture& f) {
         ASSERT_NE(f.Element(5), nullptr);
         auto& picture = static_cast<ImageElement&>(*f.Element(5));
         EXPECT_EQ(picture.owner, 2);
         EXPECT_EQ(picture.x, 10);
         EXPECT_EQ(picture.y, 20);
         EXPECT_EQ(picture.primaryChapter, "Biology");
         EXPECT_TRUE(f.Stored(std::stoi(picture.fileObjectNumber), picture.checksum, ".png"));
         EXPECT_EQ(f.history.Size(), 2u);
       }},
      {"a file of another kind is refused; a cancelled chooser changes nothing",
       {"STARTINGADDGRAPHIC2", "ADDIMAGE410*140", "STARTINGADDGRAPHIC2", "ADDIMAGE410*140"},
       [](FilesFixture& f) {
         testing::WriteFile(f.folder.File("run.sh"), "#!/bin/sh");
         f.env.ui.ExpectOpenFile(f.folder.File("run.sh"));
         f.env.ui.ExpectMessage("Unable to verify if this filetype is secure");
         f.env.ui.ExpectOpenFile(std::nullopt);
       },
       [](FilesFixture& f) {
         EXPECT_EQ(f.card->elements.Size(), 5u);
         EXPECT_EQ(f.context.studyMode, 1);
         // The store's file must not even have been created: both the refusal and the cancelled
         // chooser have to come before the store is opened for writing.
         EXPECT_FALSE(std::filesystem::exists(FileObjectStore::StorePath(f.chapter.Path())));
       }},
      {"a recorded sound becomes an attached file; the recording is deleted", {"ADDSOUND1"},
       [](FilesFixture& f) { f.env.ui.ExpectMessage("Recording", Answer::Ok); },
       [](FilesFixture& f) {
         // The recording is a passing file in the program folder. Its bytes must be in the store
         // before it is deleted, which is why the case checks both the missing file and the stored
         // object.
         const std::string recording = f.folder.File("sf.wav");
         EXPECT_EQ(f.sound.calls, (std::vector<std::string>{"record " + recording, "stop recording"}));
         EXPECT_FALSE(std::filesystem::exists(recording));
         ASSERT_NE(f.Element(5), nullptr);
         auto& sound = static_cast<PextElement&>(*f.Element(5));
         EXPECT_EQ(sound.owner, 1);
         EXPECT_EQ(sound.extension, ".wav");
         EXPECT_TRUE(f.Stored(std::stoi(sound.fileObjectNumber), sound.checksum, ".wav"));
         EXPECT_EQ(f.history.Size(), 2u);
       }},
      {"a cancelled or empty recording adds nothing; no recorder is said so",
       {"ADDSOUND1", "ADDSOUND1", "ADDSOUND1"},
       [](FilesFixture& f) {
         // One answer for each of the three commands, in order: the first is cancelled, the second
         // is confirmed but finds no sound, the third gets no recorder and so no recording
         // question.
         f.env.ui.ExpectMessage("Recording", Answer::Cancel);
         f.env.ui.ExpectMessage("Recording", Answer::Ok);
         f.env.ui.ExpectMessage("Nothing was recorded.");
         f.env.ui.ExpectMessage("No sound recorder could be started");
       },
       [](FilesFixture& f) {
         EXPECT_EQ(f.card->elements.Size(), 5u);
         EXPECT_FALSE(std::filesystem::exists(f.folder.File("sf.wav")));
         EXPECT_FALSE(std::filesystem::exists(FileObjectStore::StorePath(f.chapter.Path())));
       },
       // The second recording leaves no bytes; the third finds no recorder.
       [](FilesFixture& f, std::size_t command) {
         if (command == 1) f.sound.recorded.clear();
         if (command == 2) f.sound.haveRecorder = false;
       }},
      {"an attached sound plays through the player and stops; no player is said so",
       {"EXTPLAY5", "EXTSTOP", "EXTPLAY5"},
       [](FilesFixture& f) {
         f.card->elements.Append(std::make_unique<PextElement>(5, 1, 300, 0, ".wav", "Biology", "7", 1u));
         f.env.ui.ExpectMessage("No sound player could be started");
       },
       [](FilesFixture& f) {
         EXPECT_EQ(f.sound.calls, (std::vector<std::string>{"play /copies/7.wav", "stop playing", "play /copies/7.wav"}));
         EXPECT_TRUE(f.shell.opened.empty());
       },
       [](FilesFixture& f, std::size_t command) { f.sound.havePlayer = command < 2; }},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilesFixture f;
    if (c.prepare) c.prepare(f);
    for (std::size_t i = 0; i < c.commands.size(); ++i) {
      if (c.beforeCommand) c.beforeCommand(f, i);
      f.Run(c.commands[i]);
    }
    c.check(f);
  }
}

// The text typed into the textbox left behind is read after the answer to
// the click (and the page's verdict), but always before the next command or
// page write could replace the page.
TEST(CardCommandsTest, TheTextLeftBehindIsReadAfterTheAnswer) {
  // The pending read can come due by itself or be overtaken by another command. Both orders must
  // end with the same text and the same history.
  for (const bool nextCommandFirst : {false, true}) {
    SCOPED_TRACE(nextCommandFirst);
    Fixture f;
    std::vector<std::function<void()>> later;
    // Keeps the work instead of running it, so the test decides when the answer is out and can
    // look at the card in between.
    f.context.afterAnswer = [&](std::function<void()> work) { later.push_back(std::move(work)); };
    f.Run("STARTONSCREENEDITTEXT1");
    f.page.elements["textdiv1"] = "<div>Green leaf</div>";
    f.Run("ONSCREENCHANGESUBJECTtext2*10*10");
    EXPECT_EQ(f.context.editedTextbox, 2);
    EXPECT_EQ(f.Text(1).text, "Leaf");  // the answer is out; the read waits
    ASSERT_EQ(later.size(), 1u);
    if (nextCommandFirst) {
      f.Run("REDRAW");  // writes the page anew: the text is read first
      EXPECT_EQ(FromStoredHtml(f.Text(1).text), "Green leaf");
      // The page now holds another text. If the postponed work read the textbox a second time, the
      // card would go back to "Leaf" and the check below would fail.
      f.page.elements["textdiv1"] = "<div>Leaf</div>";
    }
    later[0]();
    EXPECT_EQ(FromStoredHtml(f.Text(1).text), "Green leaf");  // read once, not again
    // One entry for the text, whichever way it was read. Moving the edit to textbox 2 records
    // nothing itself.
    EXPECT_EQ(f.history.Size(), 2u);
  }
}

TEST(CardCommandsTest, FocalOrganiseAfterANewTextbox) {
  Fixture f;
  f.context.autoOrganise = true;
  f.Run("STARTONSCREENEDITTEXT1");
  f.Run("ONSCREENCHANGESUBJECTMORE");
  // The new textbox below 1, with its connect, is organised around at once.
  ASSERT_NE(f.Element(5), nullptr);
  // The argument is the new textbox, 5. The empty queue shows that the organising has already run
  // and is not waiting for a later turn.
  EXPECT_EQ(f.host.organised, std::vector<std::int32_t>{5});
  EXPECT_TRUE(f.queue.Empty());
  // A second one within 5 seconds takes the whole card.
  f.env.clock.Advance(3);
  f.Run("FOCALORGANISE");
  // -1 stands for no focal textbox, the whole card. Ten more seconds put the next request outside
  // the limit, and it is centred on 5 again.
  EXPECT_EQ(f.host.organised.back(), -1);
  f.env.clock.Advance(10);
  f.Run("FOCALORGANISE");
  EXPECT_EQ(f.host.organised.back(), 5);
  // Without automatic organising a placement asks for none; without an organiser it is said so.
  f.context.autoOrganise = false;
  f.Run("ONSCREENCHANGESUBJECTMORE");
  // Still the three requests made so far: one by the placement and two by command. The MORE just
  // before this added a textbox without asking for a fourth.
  EXPECT_EQ(f.host.organised.size(), 3u);
  f.host.haveOrganiser = false;
  f.env.ui.ExpectMessage("FOCALORGANISE is not available yet.");
  f.Run("FOCALORGANISE");
}

// Edits of every kind, undone one by one to the first state and redone to
// the last; the restored card is marked changed so that it is saved.
TEST(CardHistoryTest, UndoAndRedoOverMixedChanges) {
  Fixture f;
  std::vector<std::string> states = {f.Record()};
  f.env.ui.ExpectColour("#336699");
  for (std::string command : {"ADDELEMENTtext100*300*1", "FINISHONSCREENEDIT", "ADDCONNECT2*5",
                              "MOVEELEMENTDRAGGED200*400*1", "ALTERBACKGROUNDCOLOR", "DELETEELEMENT4"}) {
    // The first command created textbox 5 and opened it for editing. Its page text has to be there
    // just before the command that reads it, or that step would have no typed change to record.
    if (command == "FINISHONSCREENEDIT") f.page.elements["textdiv5"] = "<div>typed</div>";
    f.Run(command);
    states.push_back(f.Record());
  }
  // Each command must have added exactly one entry. The loops below use an index into `states` as
  // a position in the history, so a mismatch would make their comparisons meaningless.
  ASSERT_EQ(f.history.Size(), states.size());
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    // Cleared before each step, so that every single undo has to mark card and chapter again. A
    // mark left from an earlier step would hide one that is missing.
    f.card->changedMark = 0;
    f.chapter.modified = false;
    f.Run("UNDO");
    EXPECT_EQ(f.Record(), states[i - 1]) << i;
    EXPECT_EQ(f.card->changedMark, 1);
    EXPECT_TRUE(f.chapter.modified);
  }
  EXPECT_EQ(f.card->backgroundColour, "");
  // The history stands at its first entry. One more UNDO only gives a message and must not move
  // the position, or the redo loop that follows would start from the wrong state.
  f.env.ui.ExpectMessage("No further available");
  f.Run("UNDO");
  EXPECT_EQ(f.env.ui.captions.back(), "Undo");
  for (std::size_t i = 1; i < states.size(); ++i) {
    f.Run("REDO");
    EXPECT_EQ(f.Record(), states[i]) << i;
  }
  // Undo, a new change, then redo: the redo chain has ended.
  f.Run("UNDO");
  f.Run("ADDCONNECT0*2");
  f.env.ui.ExpectMessage("No further available");
  f.Run("REDO");
  EXPECT_EQ(f.env.ui.captions.back(), "Redo");
}

TEST(CardHistoryTest, EntriesAreKeptAndLimited) {
  TestEnvironment env;
  Chapter chapter("/nowhere/Biology.tkb");
  Card* card = chapter.AddCard(std::make_unique<Card>());
  card->number = "3";
  Fixture::Fill(*card);
  undo::History history;
  EXPECT_TRUE(history.Snapshot(&chapter, *card));
  EXPECT_FALSE(history.Snapshot(&chapter, *card));  // unchanged
  EXPECT_EQ(history.Size(), 1u);
  EXPECT_TRUE(chapter.modified);
  for (int i = 0; i < 40; ++i) {
    // Each x differs from the one before, and from the 20 the card began with, because an
    // unchanged card would add no entry, as shown above.
    card->elements.Head()->x = 100 + i;
    history.Snapshot(&chapter, *card);
  }
  // 41 entries were offered, 1 + 40, and the oldest are dropped beyond the limit. The 31 left
  // allow 30 steps back, since the last entry kept is where the steps end.
  EXPECT_EQ(history.Size(), undo::History::kKept + 1);
  int steps = 0;
  while (history.StepBack()) ++steps;
  EXPECT_EQ(steps, 30);

  // While typing: at most one element entry a second.
  undo::History typing;
  const CardElement& box = *card->elements.Head();
  int added = 0;
  // Fifty calls spread over five clock values, ten at each. At most one per second gives the upper
  // bound of 5; the lower bound shows that entries are added again once the clock moves on. The
  // clock is the test's own, so the result does not depend on how fast the loop runs.
  for (int tenth = 0; tenth < 50; ++tenth) {
    added += typing.SnapshotElement(&chapter, *card, box) ? 1 : 0;
    if (tenth % 10 == 9) env.clock.Advance(1);
  }
  EXPECT_LE(added, 5);
  EXPECT_GE(added, 2);
}

TEST(CardHistoryTest, UndoCrossesToTheEntrysCard) {
  Fixture f;
  // A second card with the same content but another number. Only the entry's own card can tell the
  // processor where the change belongs.
  Card* other = f.chapter.AddCard(std::make_unique<Card>());
  other->number = "2";
  Fixture::Fill(*other);
  f.Run("ADDCONNECT1*2");
  f.context.card = other;  // the window shows card 2 now
  f.Run("UNDO");
  // The entry was made on the first card, so the window is asked to show that one before the user
  // sees the undone state. The fake host only notes the request, and one request is all that is
  // expected.
  ASSERT_EQ(f.host.shownCards.size(), 1u);
  EXPECT_EQ(f.host.shownCards[0], f.card);
}

}  // namespace
}  // namespace lantern
