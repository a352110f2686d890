/*
 * Drives CardPageWriter with small hand-built cards and compares the HTML and script that come
 * back, mostly as exact text. Cards are filled with StandIn elements whose fragments are short
 * markers, so what a test sees is the frame, the order of the fragments and the generated script.
 * PageOf sends the finished page into a string, and Between and the helpers on top of it cut out
 * the piece under test. ReadingWait and TestingScript are also called directly, without a page.
 * The last group uses a fixture with a temporary home folder and replaceable file access, to
 * follow where a page is saved and what happens when saving fails.
 */
#include "cardview/card_page_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cardview/view_ctrl.h"
#include "document/card.h"
#include "document/card_element.h"
#include "document/element_fragments.h"
#include "platform/fake/fake_browser_page.h"
#include "platform/fake/faulty_files.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TempFolder;
using testing::TestEnvironment;

// An element whose fragment is a fixed marker text, so that the frame's text
// does not depend on how the kinds draw themselves.
class StandIn final : public CardElement {
 public:
  StandIn(ElementKind kind, std::int32_t elementNumber, std::string fragment, bool renders = true)
      : CardElement(kind), fragment_(std::move(fragment)), renders_(renders) {
    // The number belongs to the base class, whose constructor takes just the kind, so it is
    // assigned here and not in the initialiser list.
    number = elementNumber;
  }

  // Besides appending its marker, this records the mode and the card folder in force at the moment
  // of the call, which the tests read afterwards. The marker is appended even when the result is
  // false, so a failing element leaves a half-written fragment behind for the writer to take out
  // again.
  bool RenderHtml(const ElementList& /*card*/, PageMode mode, std::string& page) override {
    modes.push_back(mode);
    folder = CurrentFragmentContext().cardFolder;
    page += fragment_;
    // The 8 is the length of ONLOAD=" and puts the fix directly after the opening quote. The body
    // tag must therefore already be in the page when fragments are drawn. Since each insertion
    // goes to the front, the fix of a later element ends up before that of an earlier one.
    if (!onLoadFix.empty()) page.insert(page.find("ONLOAD=\"") + 8, onLoadFix);
    return renders_;
  }
  // A name that was not put into the map gives an empty string, so a test sets just the properties
  // its case depends on.
  std::string GetObjectSpecifics(const ElementList& /*card*/, std::string_view name) const override {
    auto found = specifics.find(std::string(name));
    return found == specifics.end() ? std::string() : found->second;
  }

  // Property values by name. The tests fill "text", the wording of a textbox, and "TestingTF",
  // which is "t" or "f" on a connect.
  std::map<std::string, std::string> specifics;
  std::string onLoadFix;  // inserted into the body's load handler, as a textbox without height does
  // Gains one entry for each rendering, so comparing the whole vector shows how often the fragment
  // was asked for as well as in which mode.
  std::vector<PageMode> modes;
  std::string folder;  // the card folder the fragment saw

 private:
  std::string fragment_;
  // The result RenderHtml reports; false plays an element that cannot be drawn.
  bool renders_;
};

// The card's list takes ownership of the element. The returned pointer is borrowed, for setting
// properties or reading records later, and must not be used once the element has been taken out of
// the card.
StandIn* Add(Card& card, ElementKind kind, std::int32_t number, std::string fragment, bool renders = true) {
  return card.elements.Append(std::make_unique<StandIn>(kind, number, std::move(fragment), renders));
}

// Number 2 gets the marker "<C2>". The two ends are stored as given, without a check that such
// elements exist, which lets a test connect a box to itself or to a number that comes later or is
// damaged.
StandIn* AddConnect(Card& card, std::int32_t number, std::int32_t from, std::int32_t to, bool tested) {
  StandIn* connect = Add(card, ElementKind::Connect, number, "<C" + std::to_string(number) + ">");
  connect->from = from;
  connect->to = to;
  connect->specifics["TestingTF"] = tested ? "t" : "f";
  return connect;
}

// Makes an element that hangs on another one through its owner number; number 4 gets the marker
// "<D4>". Owned elements are revealed together with their owner in the testing script and leave
// the card with it.
StandIn* AddOwned(Card& card, ElementKind kind, std::int32_t number, std::int32_t owner) {
  StandIn* element = Add(card, kind, number, "<D" + std::to_string(number) + ">");
  element->owner = owner;
  return element;
}

// A request; the flags and destinations are set by the caller.
CardPageRequest Request(std::int32_t studyMode, PagePurpose purpose = PagePurpose::Plain, std::string argument = {}) {
  CardPageRequest request;
  request.studyMode = studyMode;
  request.purpose = purpose;
  request.argument = std::move(argument);
  return request;
}

// Works on its own copy, so it can be wrapped around Request(...) in one expression. The flag asks
// for the page to be saved to a file, which a plain request does not do.
CardPageRequest Saving(CardPageRequest request) {
  request.write = true;
  return request;
}

// The window size comes back in the page at three quarters: 1000 gives XReverseContext=750 and 800
// gives YReverseContext=600. The folder is passed with its closing slash, and callers that supply
// their own must do the same.
PageSettings TestSettings(std::string home = "/home/ann/.local/share/lantern/") {
  PageSettings settings;
  settings.programFolder = std::move(home);
  settings.windowRight = 1000;
  settings.windowBottom = 800;
  return settings;
}

// Setting the output pointer diverts the page into the local string, and Write then returns false,
// which is checked on the way. The request is a copy, so the pointer to the local string does not
// reach the caller's request.
std::string PageOf(Card& card, CardPageRequest request, PageSettings settings = TestSettings()) {
  std::string page;
  request.output = &page;
  EXPECT_FALSE(CardPageWriter(std::move(settings)).Write(card, request));
  return page;
}

// Cuts out what lies between the first "from" and the next "to" after it, with both markers left
// out: "a[b]c" with "[" and "]" gives "b". A marker that is not found yields a text naming it, so
// a failed comparison shows which one was absent and no exception is thrown by substr.
std::string Between(const std::string& text, std::string_view from, std::string_view to) {
  std::size_t start = text.find(from);
  if (start == std::string::npos) return "<" + std::string(from) + " missing>";
  start += from.size();
  std::size_t end = text.find(to, start);
  if (end == std::string::npos) return "<" + std::string(to) + " missing>";
  return text.substr(start, end - start);
}

// The tab before each line end is part of the markers. The result starts with the first statement
// of the function and keeps the line end after the last one.
std::string OnLoadOf(const std::string& page) {
  return Between(page, "function OnLoadResetAlternative() {\t\r\n", "}\t\r\n</script>");
}

// Stops at a ">" followed by a line end, because the tag closes on a line of its own. The result
// begins with the blanks after "<BODY" and still ends in the tab and line break that precede the
// ">".
std::string BodyTagOf(const std::string& page) { return Between(page, "<BODY", ">\r\n"); }

// Fragments find stored pictures beside the card's own chapter.
TEST(CardPageWriterTest, FragmentsSeeTheFolderOfTheCardsChapter) {
  TestEnvironment env;
  Card card;
  card.folder = "/home/ann/chapters";
  StandIn* picture = Add(card, ElementKind::Image, 1, "<I1>");
  PageOf(card, Request(1));
  EXPECT_EQ(picture->folder, "/home/ann/chapters");
  // The folder holds just while the page is being written. If it stayed set, a fragment drawn
  // later for another card would look for its pictures beside the wrong chapter.
  EXPECT_EQ(CurrentFragmentContext().cardFolder, "");
}

// The whole page of a plain card in editing mode: the frame, byte by byte.
TEST(CardPageWriterTest, PlainPageIsTheFrameAroundTheFragments) {
  TestEnvironment env;
  Card card;
  Add(card, ElementKind::Text, 1, "<T1>");
  // The connect runs from box 1 back to itself, which is enough here, since the frame in editing
  // mode needs nothing from its ends. Its marker has to appear directly after that of box 1, in
  // list order.
  AddConnect(card, 2, 1, 1, false);

  // The adjacent literals form one string. From top to bottom it holds the head with styles and
  // script links, the pen and window values, the load function, the body tag, the hidden message
  // and selection shapes, the fragments "<T1><C2>", and then the background layer, the context
  // menus and the drawing layer. A change to the frame has to be repeated here to the byte,
  // including tabs, double blanks and line ends.
  const std::string expected =
      "<HTML xmlns:v=\"urn:schemas-microsoft-com:vml\">  \r\n<HEAD>  \r\n<TITLE>Lantern - study cards</TITLE>"
      "<style>v\\:* { behavior: url(#default#VML); }\r\ntd {font-size:10pt;}\r\n"
      "table {border-style:outset; border-width:0.05cm }\r\nbody {cursor:default}\r\ndiv {cursor:default}\r\n"
      "</style>\r\n"
      "<link rel=\"stylesheet\" href=\"../lantern/card_page.css\">\r\n"
      "<script src=\"../lantern/vml.js\"></script>\r\n"
      "<script src=\"../lantern/card_page.js\"></script>\r\n"
      "<script src=\"../lantern/card_page_mouse.js\"></script>\r\n"
      "<script src=\"../lantern/card_page_timer.js\"></script>\r\n"
      "<script src=\"../lantern/card_drawing.js\"></script>\r\n"
      "<script language=\"javascript\">\t\r\n"
      "PColor=\"#000000\"\r\nPWidth=\"6\"\r\n"
      "YReverseContext=600; XReverseContext=750;\r\n"
      "function OnLoadResetAlternative() {\t\r\n"
      "tLastFocussedonTextbox=-100; IDTextElementLastClicked=''; dbgsizeTF=false; PresentFunction='nil'; fnInit(); "
      "dragging=false; EditingTF=false; OnscreenDlgActivatedTF=false; TextSubjectLastEdited=undefined; "
      "TextChildofSubjectLastEdited=undefined; SubjectRelativeTo=undefined; tLastClickConnect=-1; timelastclick=0; "
      "timelastdown=0; MarkConnectorTO='nil'; MarkConnectorFROM='nil'; pagetime=0; "
      "scrolltextstring='Loading ....'; scrolltextleft=290; NegativePositiveScrollTextVector=-10; tAutoEvent=0;"
      "ReturnFunctionIndicator=0;DictateTF=false;MultiConnectTF=false;XClick=-1; YClick=-1; "
      "ThinketPresentFunction=1;AutoWithinPresModeTF=false;HelpCompleteModeTF=false;"
      "NumberofSubjectRelativeTo='';TimerLoop();   \r\n"
      "}\t\r\n</script>\r\n</head>\r\n"
      "<BODY  id='thebody' ONLOAD=\"OnLoadResetAlternative(); \"  "
      "onkeydown = \"CheckKey(); if (!ReturnValue) event.returnValue = false;\"\t\r\n>\r\n"
      "\r\n\r\n<font size=\"1\"><DIV id=\"scrolltext\" \tnoWrap=\"true\" "
      "style=\"position:absolute; top:4;left:0;z-index:10000\">Loading ....</DIV></font>\r\n"
      "<DIV id=\"ClickToBlankEditBackground\" style=\"display:none\" "
      "onclick=\"BlankEditBackground.innerHTML='';document.title='';\"></DIV>\r\n"
      "<DIV id=\"ClickToUpdateSubjectRelativeToandChildren\" style=\"display:none\" "
      "onclick=\"UpdateSubjectRelativeToandChildren();\"></DIV>\r\n"
      "<DIV id=\"FastMessageForProcess\" style=\"display:none\" onclick=\"ProcessFastMessagesOnClick();\"></DIV>\r\n"
      "<v:rect id=\"SelectRect\" strokeweight=\"1pt\" strokecolor=\"red\" "
      "style=\"position:absolute;left:-1000px;top:0px;width:0px;height:0px;z-index:15\">"
      "<v:stroke dashstyle=\"ShortDot\"/><v:fill on=\"false\"/></v:rect>\r\n"
      "<v:rect id=\"SelectOverRect\" strokeweight=\"1pt\" strokecolor=\"red\" "
      "style=\"position:absolute;left:-1000px;top:0px;width:0px;height:0px;z-index:16;cursor:hand\" "
      "onmousedown=\"downonlySELECTOVERRECT(this,event)\" ondblclick=\"SelectCommand('Del ')\">"
      "<v:stroke dashstyle=\"Dash\"/><v:fill on=\"true\" opacity=\"20%\" color=\"#c0c0c0\"/></v:rect>\r\n"
      "<v:rect id=\"ResizeTL\" strokeweight=\"1pt\" strokecolor=\"red\" "
      "style=\"position:absolute;left:-1000px;top:0px;width:10px;height:10px;z-index:16;cursor:move\" "
      "onmousedown=\"downonlyRESIZERECT(this,event)\"></v:rect>\r\n"
      "<v:rect id=\"ResizeTR\" strokeweight=\"1pt\" strokecolor=\"red\" "
      "style=\"position:absolute;left:-1000px;top:0px;width:10px;height:10px;z-index:16;cursor:move\" "
      "onmousedown=\"downonlyRESIZERECT(this,event)\"></v:rect>\r\n"
      "<v:rect id=\"ResizeBL\" strokeweight=\"1pt\" strokecolor=\"red\" "
      "style=\"position:absolute;left:-1000px;top:0px;width:10px;height:10px;z-index:16;cursor:move\" "
      "onmousedown=\"downonlyRESIZERECT(this,event)\"></v:rect>\r\n"
      "<v:rect id=\"ResizeBR\" strokeweight=\"1pt\" strokecolor=\"red\" "
      "style=\"position:absolute;left:-1000px;top:0px;width:10px;height:10px;z-index:16;cursor:move\" "
      "onmousedown=\"downonlyRESIZERECT(this,event)\"></v:rect>\r\n"
      "<T1><C2>"
      "\r\n\r\n<DIV id=\"BlankEditBackground\"   ondrop=\"SlowSignalDropHasOccurred();\"  "
      "ondragenter=\"this.contentEditable='true';this.unselectable='false'; \"  "
      "style=\"position:absolute;top:0;left:0;z-index:-11;height:4000px;width:4000px;\" "
      "onmousemove=\"mousemoveEDITMODEBACKGROUND(this,event)\" "
      "ondblclick=\"Ypos=Math.trunc((event.clientY+ScrollY())*3/4);Xpos=Math.trunc((event.clientX+ScrollX())*3/4);"
      "clickADDELEMENT('text');\" onclick=\"clickEDITMODEBACKGROUND(this,event)\" "
      "onmousedown=\"downonlyEDITMODEBACKGROUND(this,event)\"></DIV>\r\n"
      "<DIV id=\"contextTEXTEDITMODE\" style=\"position:absolute;left:-1000px;top:0px;z-index:2000\"><table>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Connect TO this</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Connect FROM</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Add Graphic</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Add Hyperlink</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Add Sound</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Copy Textbox</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Cut</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Delete</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Search/Find</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Edit Connects TO</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Put Behind</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Move All Graphics</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Chng Owner of Objects</td></tr>"
      "</table></DIV>\r\n"
      "<DIV id=\"contextSELECTOVERRECT\" style=\"position:absolute;left:-1000px;top:0px;z-index:2000\"><table>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Cut</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Copy</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Delete</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Edit Multiple Objects</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Change Owner of Objects</td></tr>"
      "</table></DIV>\r\n"
      "<DIV id=\"contextTEXTONSCREENEDITMODE\" style=\"position:absolute;left:-1000px;top:0px;z-index:2000\"><table>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Connect TO this</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Connect FROM</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Add Graphic</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Add Hyperlink</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Add Sound</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Cut Text</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Copy</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Paste</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Delete</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Select All</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Search/Find</td></tr>"
      "</table></DIV>\r\n"
      "<DIV id=\"contextBACKGROUNDEDITMENU\" style=\"position:absolute;left:-1000px;top:0px;z-index:2000\"><table>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">TEXT ADD</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Paste</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">UNDO</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Print</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Alter Background</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Alter Weighting</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Move Relative Y/N</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Connects Visible Y/N</td></tr>"
      "</table></DIV>\r\n"
      "<DIV id=\"contextCONNECT\" style=\"position:absolute;left:-1000px;top:0px;z-index:2000\"><table>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Move</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Put Behind</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Fill On/Off</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">EDIT</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Change Owner</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">! DELETE !</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">ALL DELETE</td></tr>"
      "</table></DIV>\r\n"
      "<DIV id=\"contextIMAGE\" style=\"position:absolute;left:-1000px;top:0px;z-index:2000\"><table>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">RESIZE</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">Put Behind</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">EDIT</td></tr>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">! DELETE !</td></tr>"
      "</table></DIV>\r\n"
      "<DIV id=\"DrawingDiv\" style=\"position:absolute; top:0pt;left:-10000pt;width:4000pt;height:4000pt;"
      "z-index:3\" ondrop=\"redrawafterdrop(event)\" ondragenter=\"makedrawingdiveditableandselectable()\" "
      "onmousemove=\"drawmousemove(event)\" onmouseup=\"drawmouseup(event)\" ondblclick=\"drawdoubleclick(event)\" "
      "onmouseover=\"drawmouseover()\" onmousedown=\"drawmousedown(event)\"></DIV>\r\n"
      "<DIV id=\"contextDrawingDiv\" style=\"position:absolute;left:-10000pt;top:0px;z-index:2000\"><table>"
      "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">UNDO</td></tr></table></DIV>\r\n"
      "<TEXTAREA id=\"TA\" style=\"position:absolute;top:-4000;left:0\" >Default Text</TEXTAREA>"
      "</BODY>\r\n</HTML>";
  // The request is left at its defaults, which give ThinketPresentFunction=1 and a subject of ''.
  EXPECT_EQ(PageOf(card, {}), expected);
}

// The on-load script for each page purpose and study mode.
TEST(CardPageWriterTest, OnLoadScriptFollowsPurposeAndMode) {
  // The text common to all cases is split in three, because the loading line in the middle is
  // missing from a presentation while the parts around it stay the same.
  const std::string start =
      "tLastFocussedonTextbox=-100; IDTextElementLastClicked=''; dbgsizeTF=false; PresentFunction='nil'; fnInit(); "
      "dragging=false; EditingTF=false; OnscreenDlgActivatedTF=false; TextSubjectLastEdited=undefined; "
      "TextChildofSubjectLastEdited=undefined; SubjectRelativeTo=undefined; tLastClickConnect=-1; timelastclick=0; "
      "timelastdown=0; MarkConnectorTO='nil'; MarkConnectorFROM='nil'; pagetime=0; ";
  const std::string loading = "scrolltextstring='Loading ....';";
  const std::string middle = " scrolltextleft=290; NegativePositiveScrollTextVector=-10; tAutoEvent=0;";
  // One page request with the settings that shape its load script; the name is printed when the
  // case fails.
  struct Case {
    const char* name;
    CardPageRequest request;
    bool dictate;
    bool multiConnect;
    // Goes into the settings as returnFunctionIndicator and is expected back in the script, so 2
    // gives ReturnFunctionIndicator=2.
    std::int32_t enter;
    std::string expected;
  };
  // The argument reads as subject, "&", x, "*", y: "12&300*40" gives subject text12, XClick=300
  // and YClick=40, while "12" alone leaves both at -1. When the subject is not a plain number the
  // click point is dropped with it, so "&3*4" after such a subject still gives -1 and -1. In study
  // mode 2 the script also sets the state variables to 0 and counts the textboxes, and unless it
  // is a presentation it clicks the first box.
  const std::vector<Case> cases = {
      {"on-screen edit with a click point",
       Request(1, PagePurpose::OnscreenEdit, "12&300*40"),
       false,
       false,
       0,
       start + loading + middle +
           "ReturnFunctionIndicator=0;DictateTF=false;MultiConnectTF=false;XClick=300; YClick=40; "
           "ThinketPresentFunction=1;AutoWithinPresModeTF=false;HelpCompleteModeTF=false;"
           "NumberofSubjectRelativeTo='12';SubjectRelativeTo=text12; "
           "ParentofSubjectRelativeTo=SubjectRelativeTo.parentElement; \r\nStartOnscreenEditMode(); TimerLoop();   \r\n"},
      {"on-screen edit without a click point",
       Request(4, PagePurpose::OnscreenEdit, "12"),
       false,
       false,
       0,
       start + loading + middle +
           "ReturnFunctionIndicator=0;DictateTF=false;MultiConnectTF=false;XClick=-1; YClick=-1; "
           "ThinketPresentFunction=4;AutoWithinPresModeTF=false;HelpCompleteModeTF=false;"
           "NumberofSubjectRelativeTo='12';SubjectRelativeTo=text12; "
           "ParentofSubjectRelativeTo=SubjectRelativeTo.parentElement; \r\nStartOnscreenEditMode(); TimerLoop();   \r\n"},
      {"click point read as numbers are read everywhere: blanks before, other text after",
       Request(1, PagePurpose::OnscreenEdit, "12& 300*-40px"),
       false,
       false,
       0,
       start + loading + middle +
           "ReturnFunctionIndicator=0;DictateTF=false;MultiConnectTF=false;XClick=300; YClick=-40; "
           "ThinketPresentFunction=1;AutoWithinPresModeTF=false;HelpCompleteModeTF=false;"
           "NumberofSubjectRelativeTo='12';SubjectRelativeTo=text12; "
           "ParentofSubjectRelativeTo=SubjectRelativeTo.parentElement; \r\nStartOnscreenEditMode(); TimerLoop();   \r\n"},
      {"add graphic, dictation, multi-connect, Enter behaviour 2",
       Request(1, PagePurpose::AddGraphic, "7"), true, true,
       2,
       start + loading + middle +
           "ReturnFunctionIndicator=2;DictateTF=true;MultiConnectTF=true;XClick=-1; YClick=-1; "
           "ThinketPresentFunction=1;AutoWithinPresModeTF=false;HelpCompleteModeTF=false;"
           "Ofromx=-1; fromx=0; PresentFunction='AddGraphic'; PosDiv='onscreen'; "
           "BlankEditBackground.style.left='-10000px'; document.title=document.title+'CommandThinketADDGRAPHIC7*';\r\n"
           "NumberofSubjectRelativeTo='7';SubjectRelativeTo=text7; "
           "ParentofSubjectRelativeTo=SubjectRelativeTo.parentElement; \r\nTimerLoop();   \r\n"},
      {"a subject that is no element number opens without one",
       Request(1, PagePurpose::OnscreenEdit, "1';alert(1);'&3*4"),
       false,
       false,
       0,
       start + loading + middle +
           "ReturnFunctionIndicator=0;DictateTF=false;MultiConnectTF=false;XClick=-1; YClick=-1; "
           "ThinketPresentFunction=1;AutoWithinPresModeTF=false;HelpCompleteModeTF=false;"
           "NumberofSubjectRelativeTo='';TimerLoop();   \r\n"},
      {"the argument of a plain page is not a subject",
       Request(1, static_cast<PagePurpose>(9), "12&300*40"),
       false,
       false,
       0,
       start + loading + middle +
           "ReturnFunctionIndicator=0;DictateTF=false;MultiConnectTF=false;XClick=-1; YClick=-1; "
           "ThinketPresentFunction=1;AutoWithinPresModeTF=false;HelpCompleteModeTF=false;"
           "NumberofSubjectRelativeTo='';TimerLoop();   \r\n"},
      {"testing reveals the question at once",
       Request(2),
       false,
       false,
       0,
       start + loading + middle +
           "ReturnFunctionIndicator=0;DictateTF=false;MultiConnectTF=false;XClick=-1; YClick=-1; "
           "ThinketPresentFunction=2;AutoWithinPresModeTF=false;HelpCompleteModeTF=false;"
           "\r\nStatetext1=0;Stateconnect2=0;Statetext3=0;\r\nTotalTextObjectCount=2;\r\n"
           "Signaltext1(null,'click');\r\nNumberofSubjectRelativeTo='';TimerLoop();   \r\n"},
      {"a presentation runs by itself and shows no loading line",
       Request(2, PagePurpose::Presentation),
       false,
       false,
       0,
       start + middle +
           "ReturnFunctionIndicator=0;DictateTF=false;MultiConnectTF=false;XClick=-1; YClick=-1; "
           "ThinketPresentFunction=2;AutoWithinPresModeTF=true; PresentationModeButtonCheckedAtStartTF=true;"
           "HelpCompleteModeTF=false;"
           "\r\nStatetext1=0;Stateconnect2=0;Statetext3=0;\r\nTotalTextObjectCount=2;\r\n"
           "NumberofSubjectRelativeTo='';TimerLoop();   \r\n"},
      {"purpose 5 outside testing is no presentation",
       Request(3, PagePurpose::Presentation),
       false,
       false,
       0,
       start + loading + middle +
           "ReturnFunctionIndicator=0;DictateTF=false;MultiConnectTF=false;XClick=-1; YClick=-1; "
           "ThinketPresentFunction=3;AutoWithinPresModeTF=false;HelpCompleteModeTF=false;"
           "NumberofSubjectRelativeTo='';TimerLoop();   \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Environment and card are made anew for every case, so nothing one page leaves behind can
    // influence the next.
    TestEnvironment env;
    Card card;
    Add(card, ElementKind::Text, 1, "<T1>");
    // Three elements but two textboxes, which is why the testing cases expect a state variable for
    // all three and TotalTextObjectCount=2. The connect points ahead to box 3, which is added
    // after it.
    AddConnect(card, 2, 1, 3, true);
    Add(card, ElementKind::Text, 3, "<T3>");
    PageSettings settings = TestSettings();
    settings.returnFunctionIndicator = c.enter;
    // The case is const, so the two flags are set on a copy.
    CardPageRequest request = c.request;
    request.dictate = c.dictate;
    request.multiConnect = c.multiConnect;
    EXPECT_EQ(OnLoadOf(PageOf(card, request, settings)), c.expected);
  }
}

// The parts of the body that depend on the card and the mode.
TEST(CardPageWriterTest, BodyFollowsCardAndMode) {
  TestEnvironment env;
  Card card;
  Add(card, ElementKind::Text, 1, "<T1>");

  std::string editing = PageOf(card, Request(1));
  EXPECT_EQ(BodyTagOf(editing),
            "  id='thebody' ONLOAD=\"OnLoadResetAlternative(); \"  "
            "onkeydown = \"CheckKey(); if (!ReturnValue) event.returnValue = false;\"\t\r\n");
  // In editing modes the background layer lies at z-index -11 and listens to the mouse.
  EXPECT_NE(editing.find("z-index:-11;height:4000px;width:4000px;\" onmousemove=\"mousemoveEDITMODEBACKGROUND"),
            std::string::npos);

  // Both properties stay set for the remaining pages of this test. The colour adds a bgcolor
  // attribute to the body tag, and multiple choice adds an entry at the top of the background
  // menu.
  card.backgroundColour = "#FFEECC";
  card.multipleChoice = true;
  std::string testing = PageOf(card, Request(2));
  EXPECT_EQ(BodyTagOf(testing),
            "  id='thebody' ONLOAD=\"OnLoadResetAlternative(); \"  bgcolor=\"#FFEECC\"  "
            "onkeydown = \"CheckKey(); if (!ReturnValue) event.returnValue = false;\"\t\r\n");
  // While testing, the layer moves up to z-index -6 and has a single handler left: a double click
  // finishes the test.
  EXPECT_NE(testing.find("z-index:-6;height:4000px;width:4000px;\" ondblclick=\"doubleclickFINISHTESTING()\"></DIV>"),
            std::string::npos);
  EXPECT_NE(testing.find("<DIV id=\"contextBACKGROUNDEDITMENU\" style=\"position:absolute;left:-1000px;top:0px;"
                         "z-index:2000\"><table><tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">"
                         "EDIT Multiple Choice Question</td></tr><tr><td onmouseover=\"tdover(this)\" "
                         "onmouseout=\"tdout(this)\">TEXT ADD</td></tr>"),
            std::string::npos);
  EXPECT_NE(testing.find(">Loading ....</DIV>"), std::string::npos);

  // Study mode 3 puts the layer back at -11 with no handler, so the background does not react at
  // all.
  std::string integrating = PageOf(card, Request(3));
  EXPECT_NE(integrating.find("z-index:-11;height:4000px;width:4000px;\" ></DIV>"), std::string::npos);

  std::string presentation = PageOf(card, Request(2, PagePurpose::Presentation));
  // In a presentation the scrolling line starts with a dot instead of the loading text. The search
  // after it covers the entire page, so the word may not turn up in the script either.
  EXPECT_NE(presentation.find("z-index:10000\">.</DIV>"), std::string::npos);
  EXPECT_EQ(presentation.find("Loading"), std::string::npos);
}

// The card's colour comes from a chapter someone else may have written.
TEST(CardPageWriterTest, BackgroundColourIsWrittenOnlyAsAColour) {
  const std::string keys = " onkeydown = \"CheckKey(); if (!ReturnValue) event.returnValue = false;\"\t\r\n";
  struct Case {
    std::string colour;
    std::string attribute;
  };
  // A hex colour and a plain colour name pass through unchanged. Values carrying a quote or a
  // bracket would end the attribute early and add a handler or a tag of their own, so the whole
  // attribute is left out and the tag reads as if the card had no colour.
  for (const Case& c : std::vector<Case>{{"#00ff80", " bgcolor=\"#00ff80\" "},
                                         {"lightyellow", " bgcolor=\"lightyellow\" "},
                                         {"red\" onload=\"Navigate('CommandThinketDELETECARD')", ""},
                                         {"#12345><script>", ""}}) {
    TestEnvironment env;
    Card card;
    card.backgroundColour = c.colour;
    EXPECT_EQ(BodyTagOf(PageOf(card, Request(1))),
              "  id='thebody' ONLOAD=\"OnLoadResetAlternative(); \" " + c.attribute + keys)
        << c.colour;
  }
  // The pen's values end up in the page's script the same way.
  TestEnvironment env;
  Card card;
  PageSettings settings = TestSettings();
  settings.drawingColour = "#FF0000\";Navigate('CommandThinketDELETECARD');\"";
  settings.drawingWidth = "2\"+alert(1)+\"";
  // Each value is replaced as a whole and not cut at the first odd character: the width starts
  // with a readable 2 but comes out as the default 6, and the colour becomes #000000.
  EXPECT_NE(PageOf(card, Request(1), settings).find("\r\nPColor=\"#000000\"\r\nPWidth=\"6\"\r\n"), std::string::npos);
}

// An empty card, a card whose first element is no textbox, and element
// numbers no script name can carry (a damaged chapter) still give a page
// whose script reads.
TEST(CardPageWriterTest, TestingPageOfAnOddCardStaysReadable) {
  TestEnvironment env;
  Card empty;
  std::string page = PageOf(empty, Request(2));
  // Without elements the line of state variables is empty, the count is 0 and no first click
  // follows, as there is no box to name in it.
  EXPECT_NE(OnLoadOf(page).find("HelpCompleteModeTF=false;\r\n\r\nTotalTextObjectCount=0;\r\nNumberofSubjectRelativeTo='';"),
            std::string::npos)
      << OnLoadOf(page);
  EXPECT_TRUE(page.ends_with("</BODY>\r\n</HTML>"));

  Card odd;
  // The list order is connect 3, box 1, box -5, label -6. A minus sign inside a name such as
  // Statetext-5 would read as a subtraction in script, so the elements with negative numbers must
  // be left out of it.
  AddConnect(odd, 3, 1, -5, false);
  Add(odd, ElementKind::Text, 1, "<T1>");
  Add(odd, ElementKind::Text, -5, "<T-5>");
  AddOwned(odd, ElementKind::Label, -6, 1);
  page = PageOf(odd, Request(2));
  // The state variables follow the list order, so the connect comes first. The count is 1 because
  // box -5 is left out, and the text goes straight on to "Numberof": with a connect at the head of
  // the list no box is clicked at load.
  EXPECT_NE(OnLoadOf(page).find("\r\nStateconnect3=0;Statetext1=0;\r\nTotalTextObjectCount=1;\r\nNumberof"),
            std::string::npos)
      << OnLoadOf(page);
  EXPECT_EQ(page.find("Statetext-5"), std::string::npos);
  EXPECT_EQ(page.find("Signaltext-5"), std::string::npos);
  EXPECT_EQ(page.find("label-6"), std::string::npos);
  // The connect still steps from state 1 to 2, but the call that would reveal its target is
  // missing, since the target is box -5.
  EXPECT_NE(page.find("Signalconnect3() {\r\n\tif (Stateconnect3==1) { Stateconnect3=2; }"), std::string::npos);
}

TEST(CardPageWriterTest, FragmentsAreAskedForTheStudyMode) {
  struct Case {
    std::int32_t studyMode;
    PageMode mode;
  };
  // Modes 2 to 5 have a page mode of their own; 0, 1 and the unknown 7 all fall to editing.
  for (Case c : {Case{0, PageMode::Editing}, Case{1, PageMode::Editing}, Case{2, PageMode::Testing},
                 Case{3, PageMode::Integrating}, Case{4, PageMode::OnscreenEditing}, Case{5, PageMode::AddGraphic},
                 Case{7, PageMode::Editing}}) {
    TestEnvironment env;
    Card card;
    StandIn* text = Add(card, ElementKind::Text, 1, "<T1>");
    PageOf(card, Request(c.studyMode));
    // The vector has to hold exactly one mode, so this also fails when a fragment is drawn twice
    // for one page.
    EXPECT_EQ(text->modes, std::vector<PageMode>{c.mode}) << "study mode " << c.studyMode;
  }
}

// Fragments reach the body's load handler (a textbox without a height sizes
// itself there); the holding textbox makes the page ask for the new owner.
TEST(CardPageWriterTest, LoadHandlerCarriesFragmentFixesAndTheOwnerQuestion) {
  TestEnvironment env;
  Card card;
  StandIn* first = Add(card, ElementKind::Text, 1, "<T1>");
  first->onLoadFix = "text1.style.height=(textdiv1.clientHeight+15);\r\n ";
  // The mere presence of an element with this number makes the load handler send the owner
  // question, and the number itself appears there as text88888888.
  Add(card, ElementKind::Text, kHoldingTextbox, "<T88888888>");
  StandIn* oval = Add(card, ElementKind::Text, 3, "<T3>");
  oval->onLoadFix = "text3.style.height=(textdiv3.clientHeight*1.2+15);\r\n ";
  std::string page = PageOf(card, {});
  // The fixes go into the body tag and nowhere else: the three markers still stand side by side
  // where the fragments belong.
  EXPECT_NE(page.find("onmousedown=\"downonlyRESIZERECT(this,event)\"></v:rect>\r\n<T1><T88888888><T3>\r\n"),
            std::string::npos);
  // Box 3 comes before box 1 because each fix is inserted at the front. Both precede the reset
  // function, and the owner question comes after it, directly before the closing quote.
  EXPECT_EQ(BodyTagOf(page),
            "  id='thebody' ONLOAD=\"text3.style.height=(textdiv3.clientHeight*1.2+15);\r\n "
            "text1.style.height=(textdiv1.clientHeight+15);\r\n OnLoadResetAlternative(); "
            "document.title='<FM><E>text88888888</E><Reass>t</Reass>';ProcessFastMessagesOnClick(); \"  "
            "onkeydown = \"CheckKey(); if (!ReturnValue) event.returnValue = false;\"\t\r\n");
}

// An element deleted after its fragment failed leaves the card once the page
// is written, with what it leaves detached: the elements after it are still
// written (its connect among them), and the writer reports what went.
TEST(CardPageWriterTest, FailedElementLeavesTheCardAfterThePage) {
  TestEnvironment env;
  Card card;
  Add(card, ElementKind::Text, 1, "<T1>");
  StandIn* broken = Add(card, ElementKind::Text, 2, "<half", false);
  broken->specifics["text"] = "Broken";
  AddConnect(card, 3, 1, 2, false);
  AddOwned(card, ElementKind::Circle, 4, 2);
  AddOwned(card, ElementKind::Circle, 5, 1);
  // The answers are lined up before writing, in the order in which they will be needed: first the
  // text of the broken box, then the question, given here by its last words.
  env.ui.ExpectMessage("Broken").ExpectMessage("delete this object?", Answer::Yes);
  // The writer gets a name because its count of removed elements is read after the page is done.
  CardPageWriter writer(TestSettings());
  std::string page;
  CardPageRequest request = Request(1);
  request.output = &page;
  writer.Write(card, request);
  EXPECT_NE(page.find("<C3>"), std::string::npos);  // written while the card was whole
  // Three elements go: box 2 itself, connect 3, which ends at it, and circle 4, which it owns. Box
  // 1 and circle 5, owned by box 1, stay.
  EXPECT_EQ(writer.RemovedAfterFailure(), 3u);
  ASSERT_EQ(card.elements.Size(), 2u);
  EXPECT_EQ(card.elements.Head()->number, 1);
  EXPECT_EQ(ElementList::NextOf(card.elements.Head())->number, 5);
  // Removing elements marks the card as changed.
  EXPECT_EQ(card.changedMark, 1);
}

// A fragment that fails: a textbox first shows its text, then the person is
// asked whether to delete the element; the page goes on without it.
TEST(CardPageWriterTest, FailingFragmentAsksWhetherToDeleteTheElement) {
  const char* question = "An error has occurred on this page... an object is un-interpretable.. delete this object?";
  // Both answers are played, as the page must come out the same either way and just the card's
  // contents differ.
  for (Answer answer : {Answer::Yes, Answer::No}) {
    TestEnvironment env;
    Card card;
    Add(card, ElementKind::Text, 1, "<T1>");
    StandIn* broken = Add(card, ElementKind::Text, 2, "<half a fragment", false);
    broken->specifics["text"] = "Photosynthesis \tb>needs\t/b> light";
    // This circle draws without trouble and has a text, so a message showing that text would mean
    // the writer reports elements that did not fail.
    StandIn* circle = AddOwned(card, ElementKind::Circle, 3, 1);
    circle->specifics["text"] = "never shown";
    env.ui.ExpectMessage("Photosynthesis \tb>needs\t/b> light").ExpectMessage(question, answer);
    // The second failing element is no textbox. It gets the question alone, without a text shown
    // before it, and the answer No keeps it in the card in both rounds.
    StandIn* brokenCircle = Add(card, ElementKind::Circle, 4, "<circle", false);
    brokenCircle->owner = 1;
    env.ui.ExpectMessage(question, Answer::No);

    std::string page = PageOf(card, {});
    // One text for box 2 and two questions make three messages. This is an ASSERT because the
    // lines below index into the lists.
    ASSERT_EQ(env.ui.messages.size(), 3u);
    EXPECT_EQ(env.ui.messages[0], "Photosynthesis \tb>needs\t/b> light");
    EXPECT_EQ(env.ui.messages[1], question);
    EXPECT_EQ(env.ui.captions[1], "Problem");
    EXPECT_EQ(env.ui.buttonSets[1], Buttons::YesNo);
    // The two good fragments are direct neighbours between the frame parts, so the markers of both
    // failing elements were cut off completely, whatever the answer was.
    EXPECT_NE(page.find("</v:rect>\r\n<T1><D3>\r\n\r\n<DIV id=\"BlankEditBackground\""), std::string::npos);
    EXPECT_EQ(page.find("<half a fragment"), std::string::npos);
    // Of the four elements just box 2 can go, so Yes leaves 3 and No leaves 4.
    EXPECT_EQ(card.elements.Size(), answer == Answer::Yes ? 3u : 4u);
    EXPECT_EQ(FindElement(card.elements, 2) != nullptr, answer == Answer::No);
  }
}

TEST(CardPageWriterTest, ReadingWait) {
  struct Case {
    std::string text;
    bool presentation;
    std::int32_t wait;
  };
  // In a presentation the wait is the text's length times 17 divided by 50, rounded down: 100
  // characters give 34. A "**WaitTime" marker near the start replaces that by its own number. The
  // raise to 5 is no general lower limit, as 12 characters give 4 and an empty text gives 0.
  // Outside a presentation the wait is 5 even when there is a marker. In these texts a TAB stands
  // where a tag's "<" would be, and tags do not count towards the length.
  const std::vector<Case> cases = {
      {"**WaitTime12** Mitochondria", true, 12},
      {"**WaitTime12** Mitochondria", false, 5},
      {"Ten chars!", true, 5},  // 10 * 17 / 50 = 3, raised to 5
      {"Ten chars!", false, 5},
      {std::string(100, 'x'), true, 34},
      {"\tb>Bold\t/b> and\tbr>more", true, 4},  // "Bold andmore": 12 characters
      {"\tfont size=1>" + std::string(50, 'y') + "\t/font>", true, 17},
      {"a&nbsp;b&nbspc" + std::string(47, 'z'), true, 17},  // 50 characters without the spaces
      {"a > b and " + std::string(40, 'q') + "&nbsp;", true, 19},  // a ">" keeps the spaces: 56
      {"", true, 0},
      {"**WaitTime7 and far too many words before**", true, 14},  // closing "**" too far: 43 characters
      {"**WaitTime-5**", true, -5},  // the number as written, not the text's length
      // Tags go while a TAB comes before the first ">": "bold 1>2 \ti>x" and 40 more, 53 characters.
      {"\tb>bold\t/b> 1>2 \ti>x" + std::string(40, 'r'), true, 18},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadingWait(c.text, c.presentation), c.wait) << c.text << (c.presentation ? " (presentation)" : "");
  }
}

// A card: question 1 -> untested connect 3 -> answer 2; tested connect 6 from
// 2 -> 5; 2 owns a label and a picture; 9 is reached by no connect.
struct TestingCard {
  // The fragments are empty because the tests on this card look at the generated script. The
  // elements sit in the list as 1, 2, 3, 4, 7, 5, 6, 9, and the declarations at the top of the
  // script follow that order.
  Card card;
  TestingCard() {
    StandIn* question = Add(card, ElementKind::Text, 1, "");
    question->specifics["text"] = std::string(100, 'q');
    StandIn* answer = Add(card, ElementKind::Text, 2, "");
    // The marker makes the wait after this box 20 in a presentation, whatever the length of its
    // text.
    answer->specifics["text"] = "**WaitTime20**";
    AddConnect(card, 3, 1, 2, false);
    AddOwned(card, ElementKind::Label, 4, 2);
    AddOwned(card, ElementKind::Image, 7, 2);
    Add(card, ElementKind::Text, 5, "");
    AddConnect(card, 6, 2, 5, true);
    Add(card, ElementKind::Text, 9, "");
  }
};

// The name is passed with its opening bracket, so that "Signaltext1(" cannot match a longer number
// such as 12. The text ends at the first closing brace standing alone at the start of a line;
// inner braces are indented and do not end it. The result begins with the parameters.
std::string FunctionText(const std::string& script, const std::string& name) {
  return Between(script, "function " + name, "\r\n}\r\n");
}

TEST(CardPageWriterTest, TestingScriptRevealsTheCardStepByStep) {
  TestingCard t;
  std::string script = TestingScript(t.card, false);
  // Everything before the first function: a state variable for every element, in list order,
  // whatever its kind and even for box 9, which no connect reaches. A picture's variable is named
  // ImageBF with its number.
  EXPECT_EQ(script.substr(0, script.find("function")),
            "var Statetext1;\r\nvar Statetext2;\r\nvar Stateconnect3;\r\nvar Statelabel4;\r\nvar StateImageBF7;\r\n"
            "var Statetext5;\r\nvar Stateconnect6;\r\nvar Statetext9;\r\nvar left;\r\nvar TotalTextObjectCount;\r\n");

  std::string question = FunctionText(script, "Signaltext1(");
  // The first click reveals the box and follows its untested connect only.
  EXPECT_NE(question.find("if (Statetext1==0) {\r\n\t\t\tvar shape=El('text1'); if (shape) "
                          "shape.style.left=(StylePx(shape,'left')*3/4+10000)+'pt';\r\n\t\t\t"
                          "CheckTimeForFeedback(); Statetext1=1;\r\n\t\t\tSignalconnect3();\r\n\t\t} else"),
            std::string::npos)
      << question;
  // Box 1, with which the card opens, answers a right click with an explanation and sends no
  // result, whereas box 2, reached by a connect, can be marked.
  EXPECT_NE(question.find("alert('Right clicking is to inform"), std::string::npos);
  EXPECT_EQ(question.find("FINISHEDTESTINGRIGHTCLK"), std::string::npos);

  std::string answer = FunctionText(script, "Signaltext2(");
  // The first click on box 2 takes its state from 0 to 1 and reveals what it owns: the label by
  // visibility, the picture by moving it 10000pt to the right. Later clicks go to the second
  // branch, where the state becomes 2 and then stays there, as 3 is set back to 2. Each of these
  // clicks signals the tested connect 6, so the next box waits for the person.
  EXPECT_NE(answer.find("Statetext2=1;\r\n\t\t\tif (El('label4')) El('label4').style.visibility='visible';\r\n"
                        "\t\t\t{ var shape=El('ImageBF7'); if (shape) "
                        "shape.style.left=(StylePx(shape,'left')*3/4+10000)+'pt'; }\r\n\t\t} else if (Statetext2<3) "
                        "{\r\n\t\t\tStatetext2+=1; if (Statetext2==3) Statetext2=2;\r\n\t\t\tSignalconnect6();\r\n"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find("DrawingFunction=\"Resizing\"; NavigateTo('CommandThinketFINISHEDTESTINGRIGHTCLK2');"),
            std::string::npos);
  // Right clicks go round the states 2, 3 and 4, shown as green, orange and red; from 4 the step
  // to 5 is set back to 2.
  EXPECT_NE(answer.find("Statetext2+=1; if (Statetext2>4) Statetext2=2;\r\n\t\tif (Statetext2==2) BoxColor='#00FF00'; "
                        "if (Statetext2==3) BoxColor='#FF8000'; if (Statetext2==4) BoxColor='red';"),
            std::string::npos);
  // The refusal to mark belongs to presentations and must be missing from an ordinary test.
  EXPECT_EQ(answer.find("Cannot \"Mark\""), std::string::npos);

  // An untested connect runs through in one go: from state 0 it becomes 1, shows its line and
  // calls itself, and the second pass sets 2 and clicks box 2. One click on the question thus
  // brings up the answer as well.
  EXPECT_EQ(FunctionText(script, "Signalconnect3("),
            ") {\r\n\tif (Stateconnect3==1) { Stateconnect3=2; Signaltext2(null,'click'); }\r\n"
            "\telse if (Stateconnect3==0) { Stateconnect3=1; if (El('connect1_3')) "
            "El('connect1_3').style.visibility='visible'; Signalconnect3(); }");
  // A tested connect lacks the call to itself. The first signal shows the line, and it takes a
  // second one to reveal box 5, which gives the person time to think of the answer.
  EXPECT_EQ(FunctionText(script, "Signalconnect6("),
            ") {\r\n\tif (Stateconnect6==1) { Stateconnect6=2; Signaltext5(null,'click'); }\r\n"
            "\telse if (Stateconnect6==0) { Stateconnect6=1; if (El('connect1_6')) "
            "El('connect1_6').style.visibility='visible'; }");
  // In an ordinary test, starting the demonstration is confirmed first.
  EXPECT_NE(FunctionText(script, "RightClickStartStopDemo(").find("confirm('Please confirm you wish for Help"),
            std::string::npos);
}

TEST(CardPageWriterTest, ContinueDemoWalksTheConnectsWithReadingWaits) {
  TestingCard t;
  std::string presentation = TestingScript(t.card, true);
  // Waits: before 1 none; before 2 the question's 100 characters (34); before 5 the marker's 20.
  EXPECT_EQ(FunctionText(presentation, "ContinueDemo("),
            ") {\r\n\ttAutoEvent+=(HelpCompleteModeTF ? 5 : 1);\r\n"
            "\tif (Statetext1==0) { if (tAutoEvent>=0) { Signaltext1(null,'click'); tAutoEvent=0; } return; }\r\n"
            "\tif (Statetext1==1) { if (tAutoEvent>=5) { Signaltext1(null,'click'); tAutoEvent=0; } return; }\r\n"
            "\tif (Statetext2==0) { if (tAutoEvent>=34) { Signaltext2(null,'click'); tAutoEvent=0; } return; }\r\n"
            "\tif (Statetext2==1) { if (tAutoEvent>=5) { Signaltext2(null,'click'); tAutoEvent=0; } return; }\r\n"
            "\tif (Statetext5==0) { if (tAutoEvent>=20) { Signaltext5(null,'click'); tAutoEvent=0; } return; }\r\n"
            "\tif (Statetext5==1) { if (tAutoEvent>=5) { Signaltext5(null,'click'); tAutoEvent=0; } return; }\r\n"
            "\tif (HelpCompleteModeTF || tAutoEvent>=0) {\r\n"
            "\t\tNavigate('CommandThinketFINISHEDTESTINGMARKALLCORRECT'); AutoWithinPresModeTF=false; "
            "HelpCompleteModeTF=false;\r\n\t}");
  EXPECT_NE(FunctionText(presentation, "Signaltext2(").find("alert('Cannot \"Mark\" your results in Demo / "
                                                           "Presentation Mode'); return;"),
            std::string::npos);
  // A presentation switches at once, without asking. Setting the timer to 1000 puts it beyond the
  // waits of this card, so the next call of ContinueDemo acts immediately.
  EXPECT_EQ(FunctionText(presentation, "RightClickStartStopDemo("),
            "AskToConfirmTF) {\r\n\tAutoWithinPresModeTF=!AutoWithinPresModeTF;\r\n\ttAutoEvent=1000;");

  // Outside a presentation every wait is 5.
  std::string testing = FunctionText(TestingScript(t.card, false), "ContinueDemo(");
  // The 100 characters of the question and the marker of the answer do not count here, nor does
  // the empty text at the end, which would give 0 in a presentation.
  EXPECT_NE(testing.find("if (Statetext2==0) { if (tAutoEvent>=5)"), std::string::npos);
  EXPECT_NE(testing.find("if (HelpCompleteModeTF || tAutoEvent>=5)"), std::string::npos);
}

TEST(CardPageWriterTest, TestingPageCarriesTheTestingScript) {
  TestEnvironment env;
  TestingCard t;
  std::string page = PageOf(t.card, Request(2));
  // The script has to stand between the window values and the load function, unchanged from what
  // TestingScript returns for the same card.
  EXPECT_NE(page.find("XReverseContext=750;\r\n" + TestingScript(t.card, false) + "function OnLoadResetAlternative"),
            std::string::npos);
  // The same card in editing mode must carry none of the reveal functions.
  EXPECT_EQ(PageOf(t.card, Request(1)).find("Signaltext"), std::string::npos);
}

// ---- Destinations ----

class CardPageDestinationTest : public ::testing::Test {
 protected:
  CardPageDestinationTest() {
    Add(card, ElementKind::Text, 1, "<T1>");
    // The temporary path comes without a closing slash, which the program folder needs, so it is
    // added.
    settings = TestSettings(home.path().string() + "/");
    // Takes the place of the real wait: the length is noted in milliseconds and the test runs on
    // without sleeping.
    settings.pause = [this](std::chrono::milliseconds wait) { pauses.push_back(wait.count()); };
  }

  TestEnvironment env;
  TempFolder home;
  Card card;
  PageSettings settings;
  // One entry for each pause the writer asked for, in order; empty means that no save had to be
  // repeated.
  std::vector<long long> pauses;
};

TEST_F(CardPageDestinationTest, OutputTextTakesThePageAndNothingIsWritten) {
  std::string page;
  // Both destinations are set on purpose: the output text takes precedence, and the write flag
  // then has no effect.
  CardPageRequest request = Saving(Request(1));
  request.output = &page;
  EXPECT_FALSE(CardPageWriter(settings).Write(card, request));
  EXPECT_TRUE(page.starts_with("<HTML xmlns:v="));
  EXPECT_TRUE(page.ends_with("</TEXTAREA></BODY>\r\n</HTML>"));
  EXPECT_FALSE(TheFiles().Size(home.File("tkc.htm")));
}

TEST_F(CardPageDestinationTest, PageGoesToTkcInTheHomeOrToTheNamedFile) {
  // Taken through the output text, so the files below are compared with what the writer produces
  // for the same card and settings.
  std::string expected = PageOf(card, {}, settings);
  EXPECT_TRUE(CardPageWriter(settings).Write(card, Saving(Request(1))));
  EXPECT_EQ(TheFiles().ReadAll(home.File("tkc.htm"), 1 << 20), expected);

  // The blanks in the name check that the argument is used as a path exactly as given. The content
  // must equal that of tkc.htm, as the purpose changes the destination and not the page.
  std::string named = home.File("Botany card 3.htm");
  EXPECT_TRUE(CardPageWriter(settings).Write(card, Saving(Request(1, PagePurpose::WriteToFile, named))));
  EXPECT_EQ(TheFiles().ReadAll(named, 1 << 20), expected);
  // Saves that succeed at the first try do not pause.
  EXPECT_TRUE(pauses.empty());

  // Without the write flag the page is made but goes nowhere.
  std::filesystem::remove(home.File("tkc.htm"));
  // True does not mean that a file was written: a page that was not asked to be saved also counts
  // as success.
  EXPECT_TRUE(CardPageWriter(settings).Write(card, {}));
  EXPECT_FALSE(TheFiles().Size(home.File("tkc.htm")));
}

TEST_F(CardPageDestinationTest, ViewIsLeftNothingToInjectAndThePageIsWhole) {
  FakeBrowserPage browser;
  CommandQueue queue;
  ViewCtrl view(browser, queue);
  // Every part is filled with old content first, since an empty start could not show whether the
  // writer clears it.
  view.Pending() = PendingPage{"old body", {"a", "b"}, {"old script", "old drawing"}, 2};
  CardPageRequest request = Saving(Request(1));
  request.view = &view;
  EXPECT_TRUE(CardPageWriter(settings).Write(card, request));
  EXPECT_EQ(view.Pending().body, "");
  EXPECT_EQ(view.Pending().further, (std::array<std::string, 2>{}));
  EXPECT_EQ(view.Pending().scripts, (std::array<std::string, 2>{}));
  EXPECT_EQ(view.Pending().scriptCount, 0);
  // With a view given, the whole page still goes into the file and no part is held back for later
  // injection.
  EXPECT_EQ(TheFiles().ReadAll(home.File("tkc.htm"), 1 << 20), PageOf(card, {}, settings));
}

TEST_F(CardPageDestinationTest, FailedSaveIsTriedOnceMoreAfterHalfASecond) {
  // The old page is written before the file access is replaced, so that it does not use up the
  // planned failure.
  ASSERT_TRUE(TheFiles().WriteAtomic(home.File("tkc.htm"), "the last card"));
  // With 1 the first write fails and the next goes through, so the repeat succeeds and Write
  // returns true.
  FaultyFiles files(1);
  Files* previous = SetFiles(&files);
  EXPECT_TRUE(CardPageWriter(settings).Write(card, Saving(Request(1))));
  EXPECT_EQ(pauses, std::vector<long long>{500});
  EXPECT_TRUE(TheFiles().ReadAll(home.File("tkc.htm"), 1 << 20)->starts_with("<HTML"));
  // The replacement is a local object known by its address, so the previous file access must be
  // put back before the test ends.
  SetFiles(previous);
}

TEST_F(CardPageDestinationTest, SecondFailureShowsTheErrorAndKeepsTheOldPage) {
  ASSERT_TRUE(TheFiles().WriteAtomic(home.File("tkc.htm"), "the last card"));
  FaultyFiles files;
  // All writes from the first one on fail, so the repeat fails too.
  files.FailFromWrite(1);
  Files* previous = SetFiles(&files);
  env.ui.ExpectMessage("Failed save card error 15150");
  EXPECT_FALSE(CardPageWriter(settings).Write(card, Saving(Request(1))));
  // Exactly two attempts with one pause between them: the writer does not try a third time and
  // does not wait after the last failure.
  EXPECT_EQ(files.Writes(), 2);
  EXPECT_EQ(pauses, std::vector<long long>{500});
  SetFiles(previous);
  // Read through the restored file access. Neither failed attempt may have touched the earlier
  // page, so the person still has the last card that was saved.
  EXPECT_EQ(TheFiles().ReadAll(home.File("tkc.htm"), 100), "the last card");
}

}  // namespace
}  // namespace lantern
