/*
 * Checks the VML and HTML text that card elements write into a page, by comparing whole fragments
 * or searching them for pieces. The fixture builds a card of ten elements placed relative to two
 * textboxes, installs a fake store of object copies, and Render runs one element in one page mode
 * inside a FragmentScope. Helpers such as Textbox1 hold the expected text with gaps for what a
 * mode changes, and Filled puts element numbers into it. The last test builds two whole pages and
 * compares them with stored browser fixtures. The installed copies are shared state, so code that
 * installs its own puts the previous ones back.
 */
#include "document/element_fragments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/element_kinds.h"
#include "document/string_helpers.h"
#include "test_support.h"

namespace lantern {
namespace {

// Copies of stored objects as a table of known objects; every request is recorded.
class FakeCopies : public MediaCopies {
 public:
  // One recorded call of TempCopy. The strings are owned copies, because the views passed in need
  // not outlive the call, while the tests read the records after rendering has finished.
  struct Request {
    std::string chapterPath;
    std::string number;
    std::uint32_t checksum = 0;
    std::string extension;
  };

  std::optional<std::string> TempCopy(const std::string& chapterPath, std::string_view fileObjectNumber,
                                      std::uint32_t checksum, std::string_view extension) override {
    // The request is recorded before the lookup, so a request for an unknown object counts too. An
    // empty list therefore proves that the store was not asked at all, which the test of refused
    // names relies on.
    requests.push_back({chapterPath, std::string(fileObjectNumber), checksum, std::string(extension)});
    // The map has the default comparator, which cannot look up a string_view, so the number is
    // turned into a string first.
    auto known = objects.find(std::string(fileObjectNumber));
    // An unknown number gives no copy, which the tests use to make an element fall back to the
    // not-found picture.
    if (known == objects.end()) return std::nullopt;
    return known->second;
  }
  // The folder ends in a slash because the expected address of the not-found picture follows it
  // directly: "/home/l/" and "HELP FILES/ImageNotFound.gif".
  std::string ProgramFolder() const override { return "/home/l/"; }
  std::string PageAddress(const std::string& path) const override {
    // With the prefix "/token/copies/", "/copies/BiFi1234.jpg" becomes
    // "/token/copies/BiFi1234.jpg". A path without a slash keeps its whole text, since npos + 1
    // wraps round to 0.
    return prefix.empty() ? path : prefix + path.substr(path.rfind('/') + 1);
  }

  std::map<std::string, std::string> objects;  // object number -> copy path
  std::vector<Request> requests;
  std::string prefix;  // when set, addresses are the prefix and the file name
};

// Fills the element number into a text of the description that carries the placeholder.
std::string Filled(std::string text, std::int32_t number) {
  // The event texts below keep the placeholder, so one constant serves any element number;
  // Filled(kTextEvents, 1) gives the handlers of textbox 1.
  ReplaceAll(text, kElementIdPlaceholder, std::to_string(number));
  return text;
}

// The card that the tests of this fixture start from. GoogleTest makes a new object for each test,
// so a test may change elements, copies or prefix freely without the next one seeing it.
class ElementFragmentsTest : public ::testing::Test {
 protected:
  ElementFragmentsTest() {
    // Installs the fake for the whole test and keeps what was there before. The destructor puts
    // that back before the member copies is destroyed, so no pointer to a dead object stays
    // installed.
    previous_ = SetMediaCopies(&copies);
    copies.objects["2"] = "/copies/BiFi1234.jpg";
    copies.objects["3"] = "/copies/BiFi77.pdf";
    copies.objects["5"] = "/copies/BiFi99.wav";

    // Two textboxes: the first of the card at 100,50 (200 x 40), the second at 400,200 (100 x 30).
    Add(std::make_unique<TextElement>(0, 100, 50, "Hi", "40", "200"));
    // The height comes before the width in the textbox arguments: "30", "100" is a box 100 wide
    // and 30 high. Swapping them would shift the box centres and with them the curve of element 2.
    Add(std::make_unique<TextElement>(1, 400, 200, "Yo", "30", "100"));
    Add(std::make_unique<ConnectElement>(2, 0, 1, "#FF0000", "2"));
    // Owned by box 0 at 100,50 and moved by 10,20, so it is drawn at 110,70. It is 30 wide and 40
    // high, and "same" makes the fill take the line colour.
    Add(std::make_unique<CircleElement>(3, 0, 10, 20, "#00FF00", 2, 30, 40, "same"));
    auto box = std::make_unique<PolylineElement>(4, 0, 5, 5, "#0000FF", "3");
    // Steps are relative to the point before. From 105,55 they lead to 155,55, then 155,85, then
    // 105,85 and back to 105,55, which closes the box.
    box->AddStep("50", "0");
    box->AddStep("0", "30");
    box->AddStep("-50", "0");
    box->AddStep("0", "-30");
    Add(std::move(box));
    Add(std::make_unique<LabelElement>(5, 0, 0, -20, "Hey", 4, 0, "#123456"));
    Add(std::make_unique<LinkElement>(6, 0, 200, "Other", 3, "Title"));
    Add(std::make_unique<PextElement>(7, 1, 0, 30, ".pdf", "Book", "3", 77));
    // Height comes before width here too: 60 high and 80 wide. The "2" is the object number that
    // the fake store knows, and 1234 is the checksum passed along with the request.
    Add(std::make_unique<ImageElement>(8, 1, 10, 10, 60, 80, ".jpg", "Book", "2", 1234));
    Add(std::make_unique<ImageElement>(9, 1, 0, 0, 20, 120, ".wav", "Book", "5", 99));
  }
  ~ElementFragmentsTest() override { SetMediaCopies(previous_); }

  // Gives the element back with its own type after the card has taken it over, so that a test can
  // go on to add steps or change fields that the base class does not have.
  template <typename T>
  T& Add(std::unique_ptr<T> element) {
    return *card.Append(std::move(element));
  }
  // The number must belong to an element of the card, as the result is dereferenced at once. Tests
  // cast it with static_cast, so each number has to keep the kind that the constructor gives it.
  CardElement& At(std::int32_t number) { return *FindElement(card, number); }

  std::string Render(std::int32_t number, PageMode mode) {
    // The scope names the card's folder, from which chapter paths are built, and names no body
    // tag. It ends with this function, so one rendering leaves no context behind for the next.
    FragmentScope scope({"/cards", nullptr});
    std::string page;
    // A refusal is reported with the element number but does not stop the test; the page is
    // returned as it stands. Tests that expect a refusal call RenderHtml directly.
    EXPECT_TRUE(At(number).RenderHtml(card, mode, page)) << number;
    return page;
  }

  // Declared first, so it is constructed before the copies and the card and destroyed after them.
  testing::TestEnvironment env;
  FakeCopies copies;
  ElementList card;

 private:
  MediaCopies* previous_ = nullptr;
};

// ---- The texts of the description, filled for the card above ----

const std::string kTextEvents =
    " \t\t\t\tONMOUSEMOVE=\"mousemoveTEXT(this,event)\" onmouseover=\"jdrawmouseover()\" \t\t\t\tONMOUSEDOWN="
    "\"downonlyTEXT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" \t\t\t\tONDBLCLICK= \"doubleclicktextELEMENT(this,"
    "event,'*8*8*8*8ElementIDNo*8*8*8*8')\" \t\t\t\tONMOUSEUP=  \"mouseupTEXT(this,event,'*8*8*8*8ElementIDNo*8*8*"
    "8*8') \" \t\t\t\tONCLICK=    \"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\"  \t\t\t\t";

// The text of textbox 1 with three gaps: cursor, left edge and events. The inner width of 106px
// comes from the box width of 100: (100 - 20) x 4/3 = 106.67, cut to a whole number. The inner DIV
// repeats the layer -4 of the outer shape.
std::string Textbox1(std::string_view cursor, long long left, std::string_view events) {
  return "\r\n<DIV>\r\n<v:rect id=\"text1\" strokeweight=\"2pt\" strokecolor=\"#000000\" style=\"" +
         std::string(cursor) + ";position:absolute;padding:0;border:0;z-index:-4 ; left:" + std::to_string(left) +
         "pt; top:200pt;  width:100pt;height:30pt;\"\r\n fillcolor=\"#000000\"\r\n" + std::string(events) +
         ">\r\n<v:fill type=\"gradient\" />\r\n<v:extrusion on=\"True\" backdepth=\"2px\" skewangle=\"225\"/>"
         "<v:textbox inset=\"5px, 5px, 0px, 0px\"> \r\n<DIV  style=\"CURSOR:url('default');LEFT:0pt;TOP:0pt;"
         "MARGIN-LEFT:0pt;MARGIN-TOP:0pt;\" id=\"textdiv1\" style=\"width:106px;;padding:0;border:0;z-index:-4\"  "
         "OnKeyDown=\" ProcessKeyDown()\"  OnKeyUp=\"ProcessKeyUp() \">\r\nYo\r\n</DIV>\r\n</v:textbox>\r\n\r\n"
         "</v:rect>\r\n</DIV>\r\n\r\n";
}

// The curve from box 0 (centre 200,70) to box 1 (centre 450,215) leaves box 0
// through its bottom edge at 234,90 and meets box 1 at its top edge at 424,200.
std::string Connect2(std::string_view hiddenText, std::string_view cursor, std::string_view events) {
  // The slope between the centres is 145/250 = 0.58. Box 0 ends 20 below its centre, so the line
  // leaves it 20/0.58 = 34 to the right, at 234,90. Box 1 begins 15 above its centre, so it is met
  // 26 to the left, at 424,200. The control point 329,145 lies midway between the two.
  return "<DIV id='connect2'>\r\n<v:curve id=\"connect1_2\" style=\"" + std::string(hiddenText) +
         "position:absolute;z-index:-5;" + std::string(cursor) + "\"" + std::string(events) +
         " from=\"234pt,90pt\" control1=\"329pt,145pt\" to=\"424pt,200pt\"  strokeweight=\"2px\" "
         "strokecolor=\"#FF0000\" ><v:stroke endarrow=\"block\"/><v:fill on=\"false\" />\r\n</v:curve>\r\n"
         "</DIV>\r\n\r\n";
}

const std::string kConnectEvents =
    "onmousemove=\"mousemoveTEXT(this,event);\" ONMOUSEDOWN=\"   downonlyCONNECT(this,event,'*8*8*8*8ElementIDNo*"
    "8*8*8*8')\" ONCLICK=\"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" ondblclick=\"doubleclickConnect"
    "(this);\"\r\n";

std::string Circle3(std::string_view hiddenText, std::string_view cursor, std::string_view events) {
  // The end angle of 365 is part of the exact text, as are the line breaks and double blanks. The
  // comparison is by character, so tidying them here would make the test fail.
  return "\r\n<v:arc id=\"circle3\" \r\nstyle=\"" + std::string(hiddenText) +
         "position:absolute;z-index:-1; left:110pt;top:70pt;Height:40pt;Width:30pt;" + std::string(cursor) +
         "\"\r\n" + std::string(events) +
         " strokeweight=\"2pt\" strokecolor=\"#00FF00\" startangle=\"0\" endangle=\"365\">\r\n"
         "<v:fill type=\"uniform\" color=\"#00FF00\"/>\r\n</v:arc>";
}

const std::string kCircleEvents =
    " LANGUAGE=\"Javascript\" ONMOUSEMOVE=\" mousemoveTEXT(this,event);\"  ONCLICK=\"clickELEMENT(this,event,'*8*8*"
    "8*8ElementIDNo*8*8*8*8') \" ONMOUSEDOWN=\" downonlyCONNECT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\" "
    "ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\"\r\n";

std::string Polyline4(std::string_view hiddenText, std::string_view cursor, std::string_view events) {
  // The points are absolute, already moved by the owner's 100,50 and the element's own 5,5. The
  // shape itself therefore lies at 0,0 on a 900 x 900 area, and moving the owner changes each
  // point rather than the left and top values.
  return "<v:polyline id=\"polyline4\" points=\"105pt,55pt,155pt,55pt,155pt,85pt,105pt,85pt,105pt,55pt\"\r\n"
         "style=\"" +
         std::string(hiddenText) + "position:absolute;" + std::string(cursor) +
         " z-index:-1; top:0pt;left:0pt;Height:900pt;Width:900pt;\"\r\n" + std::string(events) +
         " strokeweight=\"3pt\" strokecolor=\"#0000FF\" >\r\n<v:stroke endcap=\"Square\"/><v:fill on=\"false\" />"
         "<v:stroke joinstyle=\"miter\"/>\r\n</v:polyline>";
}

const std::string kPolylineEvents =
    " LANGUAGE=\"Javascript\" ONMOUSEMOVE=\"mousemoveTEXT(this,event)\"  ONMOUSEDOWN=\" downonlyCONNECT(this,event,"
    "'*8*8*8*8ElementIDNo*8*8*8*8');\" ONCLICK=\"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \" "
    "ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\" \r\n";

// The label "Hey" at size 4 (a 12pt font) runs from its owner's position
// moved by 0,-20, through the middle of its text: 100,36 to 118,36.
std::string Label5(std::string_view hiddenText, std::string_view cursor, std::string_view events) {
  // The owner's 100,50 moved by 0,-20 gives 100,30, and half of the 12pt font is added to reach
  // the middle line at 36. The three letters take 18 points, which puts the end at 118. The cursor
  // stands in the textpath style here, not in the style of the line.
  return "\r\n<v:line id=\"label5\" from=\"100pt 36pt\" to=\"118pt 36pt\"\t\r\nstyle=\"" + std::string(hiddenText) +
         "position:absolute;v-text-spacing:1.2;z-index:-1; left:0pt;top:0pt;Height:900pt;Width:900pt;\"\r\n" +
         std::string(events) + ">\r\n<v:fill on=\"T\" color=\"#123456\"/><v:path textpathok=\"T\"/>\r\n"
         "<v:textpath on=\"T\" style=\"" + std::string(cursor) +
         " font:normal normal normal 12pt Arial\" \r\nstring=\"Hey\"\t\r\n />\r\n</v:line>";
}

const std::string kLabelEvents =
    " LANGUAGE=\"Javascript\" onmousemove=\"mousemoveTEXT(this,event);\" ONCLICK=\"clickELEMENT(this,event,'*8*8*8*"
    "8ElementIDNo*8*8*8*8') \" ONMOUSEDOWN=\" downonlyCONNECT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\"  "
    "ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\"";

std::string Link6(std::string_view hiddenText, std::string_view cursor, std::string_view events) {
  // Box 0 stands at 100,50 and the link's single offset of 200 is horizontal, so it is drawn at
  // 300,50 with the top edge of its owner.
  return "\r\n<table id=\"link6\" border=\"1\" bgcolor=\"#ddddff\" cellspacing=\"0\" cellpadding=\"0\" \r\nstyle=\"" +
         std::string(hiddenText) + "position:absolute;z-index:-4; left:300pt;top:50pt;Height:20pt;Width:30pt;" +
         std::string(cursor) + "\"\r\n" + std::string(events) +
         ">\r\n<tr><td>?</td><td>&nbsp;=<font face=\"Arial Black\">&gt</font> </td></tr></table>";
}

const std::string kLinkEvents =
    " LANGUAGE=\"Javascript\" ONMOUSEMOVE=\" mousemoveTEXT(this,event);\"  ONCLICK=\"clickELEMENT(this,event,'*8*8*"
    "8*8ElementIDNo*8*8*8*8') \" ONMOUSEDOWN=\" downonlyLINK(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\" "
    "ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8');\"\r\n";

std::string Pext7(std::string_view hiddenText, std::string_view cursor, std::string_view events) {
  // Box 1 at 400,200 moved by 0,30 gives 400,230.
  return "\r\n<table id=\"pext7\" border=\"1\" bgcolor=\"#ddffdd\" cellspacing=\"0\" cellpadding=\"0\" \r\nstyle=\"" +
         std::string(hiddenText) + "position:absolute;z-index:-4; left:400pt;top:230pt;Height:20pt;Width:60pt;" +
         std::string(cursor) + "\"\r\n" + std::string(events) +
         ">\r\n<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;<font face=\"Arial Black\">&gt</font></td><td>&nbsp;&nbsp;&nbsp;&nbsp;"
         "O</td></tr></table>";
}

const std::string kPextEvents =
    "LANGUAGE=\"Javascript\" ONCLICK=\"clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8') \"";

const std::string kPictureEvents =
    " LANGUAGE=\"Javascript\" onmousemove=\"mousemoveTEXT(this,event);\"  ONMOUSEDOWN=\" downonlyIMAGE(this,event,'"
    "*8*8*8*8ElementIDNo*8*8*8*8')\"  ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*"
    "8*8');\"  \r\nONCLICK=\" clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\" ";

std::string Picture8(long long left, std::string_view source = "/copies/BiFi1234.jpg") {
  // The left edge is a parameter because a testing page moves the picture instead of hiding it:
  // 400 + 10 = 410 becomes 410 - 10000 = -9590. The events are filled in here and not passed,
  // since pictures have the same ones in all modes.
  return "\r\n<v:image id=\"ImageBF8\" style=\"position:absolute;z-index:-7; left:" + std::to_string(left) +
         "pt;top:210pt;Height:60pt;Width:80pt\"  \r\n" + Filled(kPictureEvents, 8) + "src =  \"" +
         std::string(source) + "\" > \r\n</v:image>";
}

const std::string kMediaEvents =
    "LANGUAGE=\"Javascript\" onmousemove=\"mousemoveTEXT(this,event);\" ONMOUSEDOWN=\"downonlyIMAGE(this,event,'*8*"
    "8*8*8ElementIDNo*8*8*8*8') \" ONDBLCLICK=\" doubleclicktodeleteELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')"
    ";\"\r\nONCLICK=\" clickELEMENT(this,event,'*8*8*8*8ElementIDNo*8*8*8*8')\" ";

std::string Media9(long long left, std::string_view events) {
  // The outer DIV is a frame 10 points wide round the player, to be clicked and dragged: left and
  // top are 10 less than the element's 400,200, and width and height 20 more than its 120 x 20.
  // The object inside is moved back by 10,10. The parameter is the element's left edge, so 400
  // gives 390.
  return "<DIV  id=\"ImageBF9\" style=\"position:absolute;top:190pt;left:" + std::to_string(left - 10) +
         "pt;height:40pt;width:140pt;z-index:-9;\"" + std::string(events) +
         "><OBJECT ID=\"ActiveMovie1\" ONMOUSEDOWN=\" event.cancelBubble = true, event.returnValue = false; \"  "
         "style=\"position:relative;LEFT:10pt;TOP:10pt; WIDTH:120pt; HEIGHT:20pt;\"\r\n"
         "CLASSID=\"CLSID:05589FA1-C356-11CE-BF01-00AA0055595A\">\r\n<PARAM NAME = \"Filename\" VALUE = \""
         "/copies/BiFi99.wav\"><PARAM NAME=\"EnableContextMenu\" VALUE=\"0\">\r\n</OBJECT>\r\n </DIV>\r\n";
}

// Every kind in every page mode gives the text of the description.
TEST_F(ElementFragmentsTest, EveryKindInEveryModeGivesItsExactText) {
  // The pointer is a hand in the modes tested here except AddGraphic, where it is the default
  // arrow. Hidden text belongs to testing pages, where the decorations and curves are invisible at
  // first.
  const std::string hand = "cursor:hand;";
  const std::string arrow = "cursor:default;";
  const std::string hidden = "visibility: hidden;";
  // On a testing page a textbox reports to the Signal function instead of the editing handlers,
  // and a double click is reported as two clicks.
  const std::string textSignals =
      "ONCLICK=\"Signaltext1(event,'click');\" ONDBLCLICK=\"Signaltext1(event,'click');Signaltext1(event,'click');\" "
      "ONMOUSEDOWN=\" Signaltext1(event,'down');\"  ";
  // One expected fragment: the element number on the fixture's card, the page mode, and the
  // complete text that RenderHtml must give.
  struct Case {
    std::int32_t element;
    PageMode mode;
    std::string expected;
  };
  // Between modes the expected texts differ in cursor, visibility, left edge and events, which are
  // the parameters of the helpers. Textboxes, pictures and media are moved 10000 points to the
  // left for testing, while the other kinds keep their place and are hidden.
  const std::vector<Case> cases = {
      {1, PageMode::Editing, Textbox1(hand, 400, Filled(kTextEvents, 1))},
      {1, PageMode::OnscreenEditing, Textbox1(hand, 400, Filled(kTextEvents, 1))},
      {1, PageMode::AddGraphic, Textbox1(arrow, 400, Filled(kTextEvents, 1))},
      {1, PageMode::Testing, Textbox1(hand, -9600, textSignals)},
      {1, PageMode::Integrating, Textbox1(hand, 400, "")},

      {2, PageMode::Editing, Connect2("", hand, Filled(kConnectEvents, 2))},
      {2, PageMode::AddGraphic, Connect2("", arrow, Filled(kConnectEvents, 2))},
      {2, PageMode::Testing, Connect2(hidden, hand, " ONCLICK=\" Signalconnect2();\"")},
      {2, PageMode::Integrating, Connect2("", hand, "")},

      {3, PageMode::Editing, Circle3("", hand, Filled(kCircleEvents, 3))},
      {3, PageMode::AddGraphic, Circle3("", arrow, Filled(kCircleEvents, 3))},
      {3, PageMode::Testing, Circle3(hidden, hand, "")},
      {3, PageMode::Integrating, Circle3("", hand, "")},

      // A polyline keeps its events on an integrating page.
      {4, PageMode::Editing, Polyline4("", hand, Filled(kPolylineEvents, 4))},
      {4, PageMode::Testing, Polyline4(hidden, hand, "")},
      {4, PageMode::Integrating, Polyline4("", hand, Filled(kPolylineEvents, 4))},

      {5, PageMode::Editing, Label5("", hand, Filled(kLabelEvents, 5))},
      {5, PageMode::AddGraphic, Label5("", arrow, Filled(kLabelEvents, 5))},
      {5, PageMode::Testing, Label5(hidden, hand, "")},
      {5, PageMode::Integrating, Label5("", hand, "")},

      {6, PageMode::Editing, Link6("", hand, Filled(kLinkEvents, 6))},
      {6, PageMode::Testing, Link6(hidden, hand, "")},
      {6, PageMode::Integrating, Link6("", hand, "")},

      {7, PageMode::OnscreenEditing, Pext7("", hand, Filled(kPextEvents, 7))},
      {7, PageMode::Testing, Pext7(hidden, hand, "")},
      {7, PageMode::Integrating, Pext7("", hand, "")},

      // Pictures keep their events in every mode and move off the page when testing.
      {8, PageMode::Editing, Picture8(410)},
      {8, PageMode::Testing, Picture8(-9590)},
      {8, PageMode::Integrating, Picture8(410)},

      {9, PageMode::Editing, Media9(400, Filled(kMediaEvents, 9))},
      {9, PageMode::Testing, Media9(-9600, Filled(kMediaEvents, 9))},
      {9, PageMode::Integrating, Media9(400, "")},
  };
  // The loop uses EXPECT and names element and mode, so one run lists all the combinations that
  // differ. The mode is printed as the number of its enumerator.
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.element, c.mode), c.expected)
        << "element " << c.element << " mode " << static_cast<int>(c.mode);
  }
}

TEST_F(ElementFragmentsTest, NoPlaceholderIsLeftInAnyFragment) {
  for (PageMode mode : {PageMode::Editing, PageMode::Testing, PageMode::Integrating, PageMode::OnscreenEditing,
                        PageMode::AddGraphic}) {
    for (std::int32_t number = 0; number <= 9; ++number) {
      // Looks for the middle of the placeholder without the marks around it, so a placeholder that
      // was replaced in part would be found as well.
      EXPECT_EQ(Render(number, mode).find("ElementIDNo"), std::string::npos) << number;
    }
  }
}

TEST_F(ElementFragmentsTest, StoredObjectsAreCopiedFromTheStoreOfTheirChapterInTheCardsFolder) {
  // The picture is rendered before the pext element, and the records below are read in that order.
  Render(8, PageMode::Editing);
  Render(7, PageMode::Editing);
  ASSERT_EQ(copies.requests.size(), 2u);
  // The path is the scope's folder "/cards", the element's chapter "Book" and the ending ".tkb".
  EXPECT_EQ(copies.requests[0].chapterPath, "/cards/Book.tkb");
  EXPECT_EQ(copies.requests[0].number, "2");
  EXPECT_EQ(copies.requests[0].checksum, 1234u);
  EXPECT_EQ(copies.requests[0].extension, ".jpg");
  EXPECT_EQ(copies.requests[1].chapterPath, "/cards/Book.tkb");
  EXPECT_EQ(copies.requests[1].extension, ".pdf");

  // A program that serves the copies' folder gives the page its own addresses.
  copies.prefix = "/token/copies/";
  // The new address comes from PageAddress alone; the stored object and its copy are the same as
  // before.
  EXPECT_NE(Render(8, PageMode::Editing).find("src =  \"/token/copies/BiFi1234.jpg\""), std::string::npos);
}

// A picture, sound or video that cannot be had shows the not-found picture in
// its place, always as a picture.
TEST_F(ElementFragmentsTest, AnObjectThatCannotBeHadShowsTheNotFoundPicture) {
  // The elements stay as they are and only the store becomes empty, so each lookup from here on
  // gives no copy.
  copies.objects.clear();
  EXPECT_EQ(Render(8, PageMode::Editing), Picture8(410, "/home/l/HELP FILES/ImageNotFound.gif"));
  const std::string media = Render(9, PageMode::Editing);
  EXPECT_NE(media.find("<v:image id=\"ImageBF9\""), std::string::npos);
  EXPECT_NE(media.find("src =  \"/home/l/HELP FILES/ImageNotFound.gif\""), std::string::npos);
  // The media element has to give up its player as well as its source, because an OBJECT could not
  // show a picture file in its place. The id ImageBF9 stays the same, so page scripts still find
  // the element.
  EXPECT_EQ(media.find("OBJECT"), std::string::npos);

  // Without any copies installed the same picture is named from the program folder.
  SetMediaCopies(nullptr);
  // With no copies installed there is no program folder to ask for, so the address is relative and
  // starts with "HELP FILES/".
  EXPECT_NE(Render(8, PageMode::Editing).find("src =  \"HELP FILES/ImageNotFound.gif\""), std::string::npos);
  SetMediaCopies(&copies);
}

// Chapter names that reach out of the card's folder and extensions that are
// not plain endings are refused before the store is asked.
TEST_F(ElementFragmentsTest, UnsafeChapterNamesAndExtensionsAreRefused) {
  auto& picture = static_cast<ImageElement&>(At(8));
  // Pairs of chapter name and extension in which one part is refused: parent folders, absolute
  // paths, backslashes, line breaks and an empty name, then endings with no dot, with nothing
  // after it, with other characters than letters and digits, or with eleven letters.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"../Book", ".jpg"},  {"/etc/Book", ".jpg"}, {"a\\b", ".jpg"},       {"..", ".jpg"},
      {"", ".jpg"},         {"Book", "jpg"},       {"Book", ".j/../x"},    {"Book", ".jpg\" onerror=\"x"},
      {"Book", "."},        {"Book", ".abcdefghijk"}, {"Bo\nok", ".jpg"},
  };
  for (const auto& [chapter, extension] : refused) {
    picture.primaryChapter = chapter;
    picture.extension = extension;
    const std::string page = Render(8, PageMode::Editing);
    EXPECT_NE(page.find("HELP FILES/ImageNotFound.gif"), std::string::npos) << chapter << " " << extension;
    // A refused extension must not turn up elsewhere in the fragment either; one of them carries a
    // quote and a handler.
    EXPECT_EQ(page.find("onerror"), std::string::npos);
  }
  // Checked after the loop and before the accepted name: no refused pair may have led to a
  // request, even though the page showed a picture each time.
  EXPECT_TRUE(copies.requests.empty());

  // The counterpart to the refused list: blanks and dots inside a name are allowed, and an ending
  // of eight letters and digits after the dot is accepted. This guards against rules that are too
  // strict.
  picture.primaryChapter = "My Book v1.2";
  picture.extension = ".jpeg2000";
  Render(8, PageMode::Editing);
  ASSERT_EQ(copies.requests.size(), 1u);
  EXPECT_EQ(copies.requests[0].chapterPath, "/cards/My Book v1.2.tkb");
}

TEST_F(ElementFragmentsTest, TextboxOnATestingPageMovesLeftAndKeepsItsEdgeCorrections) {
  auto& box = static_cast<TextElement&>(At(1));
  box.x = -150;  // width 100: the right edge is off the page
  box.y = -40;   // height 30
  const std::string page = Render(1, PageMode::Testing);
  // The correction comes first and the move second: x goes from -150 to 0, then 0 - 10000 is
  // written. In the other order the move would itself put the box off the page and be corrected
  // away.
  EXPECT_NE(page.find("left:-10000pt; top:0pt;"), std::string::npos);
  // Rendering changes the element here: the corrected position is stored, but the 10000 of the
  // testing page is not. A later page in another mode therefore starts from 0,0.
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(box.y, 0);
}

TEST_F(ElementFragmentsTest, TextboxLookFieldsAndLayers) {
  // Element 0 is used because its layer differs: -3, where textbox 1 has -4.
  auto& first = static_cast<TextElement&>(At(0));
  first.shape = "oval";
  first.fillType = "solid";
  first.fixedWidth = false;
  first.extrusionDepth = "5";
  first.skewAngle = "45";
  std::string page = Render(0, PageMode::Editing);
  EXPECT_NE(page.find("<v:oval id=\"text0\""), std::string::npos);
  EXPECT_NE(page.find("z-index:-3 ; left:100pt"), std::string::npos);  // the card's first element
  // A solid fill is expressed by leaving out the fill element altogether; the gradient of the
  // default look writes one.
  EXPECT_EQ(page.find("<v:fill"), std::string::npos);
  EXPECT_NE(page.find("<v:extrusion on=\"True\" backdepth=\"5px\" skewangle=\"45\"/>"), std::string::npos);
  // (200 - 20) x 2/3 = 120 points, 160 pixels
  EXPECT_NE(page.find("<DIV noWrap=\"true\" style=\"CURSOR"), std::string::npos);
  EXPECT_NE(page.find("style=\"width:160px;;padding:0;border:0;z-index:-3\""), std::string::npos);
  EXPECT_NE(page.find("</v:oval>\r\n</DIV>\r\n\r\n"), std::string::npos);

  first.shape = "roundrect";
  // A round rectangle loses 30 instead of 20 for its corners: 170 x 4/3 = 226.67, cut to 226. The
  // oval above loses a third more, as text has to fit inside the curve.
  EXPECT_NE(Render(0, PageMode::Editing).find("width:226px;"), std::string::npos);  // (200 - 30) x 4/3

  // The element with this number and text is treated apart: it lies on layer 0, above the negative
  // layers of the others, and starts hidden on an editing page.
  auto& holder = Add(std::make_unique<TextElement>(88888888, 10, 10, "\tFont size=1>Grab to Move.\r\n Right Click "
                                                                      "when positioned.\t/Font>", "20", "80"));
  page = Render(88888888, PageMode::Editing);
  EXPECT_NE(page.find("z-index:0 ;"), std::string::npos);
  EXPECT_NE(page.find("height:20pt;visibility:hidden;\"\r\n"), std::string::npos);
  EXPECT_NE(page.find("<Font size=1 style=\"CURSOR:url('default');\" >Grab to Move."), std::string::npos);
  (void)holder;
}

TEST_F(ElementFragmentsTest, TextboxTextIsShownWithItsBlanksAndFontCursor) {
  auto& box = static_cast<TextElement&>(At(1));
  // Stored text holds a tab where a tag begins, so "\tFONT" is written as "<FONT". Two blanks
  // become "&nbsp" and one blank. A font tag without a cursor gets one added, and one that already
  // has it is left as it is, so that it is not added twice.
  box.text = "a  b \tFONT color=\"red\">c\t/FONT>\tfont style=\"CURSOR:url('default');\">d\t/font>";
  const std::string page = Render(1, PageMode::Editing);
  EXPECT_NE(page.find(">\r\na&nbsp b <FONT color=\"red\" style=\"CURSOR:url('default');\" >c</FONT>"
                      "<font style=\"CURSOR:url('default');\">d</font>\r\n</DIV>"),
            std::string::npos)
      << page;
  // Tags are restored in a copy made for the page. If the stored text held a real "<", the tab
  // form would be lost when the card is saved or rendered again.
  EXPECT_EQ(box.text.find('<'), std::string::npos);  // the stored text is unchanged
}

// A textbox without a height sizes itself to its text when the page loads.
TEST_F(ElementFragmentsTest, TextboxWithoutHeightAddsItsFixToTheBodyLoadHandler) {
  auto& box = static_cast<TextElement&>(At(1));
  box.height.clear();
  std::string bodyTag = "<BODY  id='thebody' ONLOAD=\"OnLoadResetAlternative(); \" >";
  {
    // The scope now names a body tag, which rendering may change. The string has to outlive the
    // scope, so it is declared outside the block and read after it.
    FragmentScope scope({"/cards", &bodyTag});
    std::string page;
    ASSERT_TRUE(box.RenderHtml(card, PageMode::Editing, page));
    EXPECT_NE(page.find("height:0pt;"), std::string::npos);
    box.shape = "oval";
    ASSERT_TRUE(box.RenderHtml(card, PageMode::Editing, page));
  }
  // Each statement is put at the front of the load handler, so the one written last stands first:
  // the oval's, with the factor 1.2, before the rectangle's. The same height statement is needed
  // at load time, because the height of the text is known only once the browser has laid it out.
  EXPECT_EQ(bodyTag,
            "<BODY  id='thebody' ONLOAD=\"text1.style.height=(textdiv1.clientHeight*1.2+15);\r\n "
            "text1.style.height=(textdiv1.clientHeight+15);\r\n OnLoadResetAlternative(); \" >");

  // Without a named body tag the fix goes into the page's own body tag.
  std::string page = "<BODY  id='thebody' ONLOAD=\"OnLoadResetAlternative(); \" >\r\n";
  // The shape was left as an oval above; without this the factor 1.2 would appear in the expected
  // text.
  box.shape = "rect";
  ASSERT_TRUE(box.RenderHtml(card, PageMode::Editing, page));
  // A backward search limited to position 0 can match only at the start, so this checks how the
  // page begins and ignores the fragment that follows the tag.
  EXPECT_EQ(page.rfind("<BODY  id='thebody' ONLOAD=\"text1.style.height=(textdiv1.clientHeight+15);\r\n "
                       "OnLoadResetAlternative(); \" >",
                       0),
            0u);
}

TEST_F(ElementFragmentsTest, ZeroWidthConnectIsInvisibleWhenEditingAndDashedWhenTesting) {
  // The width is text, and "0" means a connection without a visible line. The curve is still
  // written in both modes, so that page scripts have an element to address.
  static_cast<ConnectElement&>(At(2)).lineWidth = "0";
  const std::string editing = Render(2, PageMode::Editing);
  EXPECT_NE(editing.find("style=\"visibility: hidden;position:absolute;z-index:-5;cursor:hand;\""),
            std::string::npos);
  EXPECT_NE(editing.find("strokeweight=\"0px\""), std::string::npos);
  EXPECT_NE(editing.find("/>\r\n</v:curve>\r\n</DIV>"), std::string::npos);
  const std::string testing = Render(2, PageMode::Testing);
  // A width of 0 is raised to 1 on a testing page and the line is dashed, so that it can be seen
  // once the page reveals it.
  EXPECT_NE(testing.find("strokeweight=\"1px\""), std::string::npos);
  EXPECT_NE(testing.find("<v:stroke dashstyle='dash' /></v:curve>\r\n</DIV>\r\n\r\n"), std::string::npos);
}

TEST_F(ElementFragmentsTest, ConnectCurveMeetsTheEdgesOfItsBoxes) {
  // One layout of the two boxes with the displacements of the connection, and the three points
  // that ConnectCurve must give. Each point is compared by coordinate, so a failure tells which
  // one is off.
  struct Placement {
    std::int32_t x1, y1;
    std::string shape1;
    std::int32_t x2, y2;
    std::int32_t baseDx, endDy, curveDx;
    PagePoint from, control, to;
  };
  // Box 0 is 200 x 40 and box 1 is 100 x 30.
  const std::vector<Placement> placements = {
      // side by side: right edge to left edge
      {0, 0, "rect", 400, 5, 0, 0, 0, {200, 20}, {300, 20}, {400, 20}},
      // one above the other: bottom edge to top edge
      {0, 0, "rect", 50, 200, 0, 0, 0, {100, 40}, {100, 120}, {100, 200}},
      // an oval meets the line on its ellipse: straight down from its centre
      {0, 0, "oval", 50, 200, 0, 0, 0, {100, 40}, {100, 120}, {100, 200}},
      // displacements move the ends, and the control point with them and its own
      {0, 0, "rect", 400, 5, 7, -9, 30, {207, 20}, {334, 16}, {400, 11}},
  };
  auto& first = static_cast<TextElement&>(At(0));
  auto& second = static_cast<TextElement&>(At(1));
  auto& connect = static_cast<ConnectElement&>(At(2));
  for (const Placement& p : placements) {
    // The sizes from the constructor stay, so a row gives upper left corners: box 1 at 400,5 has
    // its centre at 450,20, level with the centre 100,20 of box 0.
    first.x = p.x1;
    first.y = p.y1;
    first.shape = p.shape1;
    second.x = p.x2;
    second.y = p.y2;
    // In the last row the start moves from 200 to 207 and the end from 20 to 11. The middle of
    // 207,20 and 400,11 is 303.5,15.5; with the curve's own 30 added this gives 333.5,15.5,
    // rounded up to 334,16.
    connect.baseDx = p.baseDx;
    connect.endDy = p.endDy;
    connect.curveDx = p.curveDx;
    std::optional<CurvePoints> curve = ConnectCurve(card, connect);
    // Stops the test if there is no curve, as the lines below dereference it.
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->from.x, p.from.x);
    EXPECT_EQ(curve->from.y, p.from.y);
    EXPECT_EQ(curve->control.x, p.control.x);
    EXPECT_EQ(curve->control.y, p.control.y);
    EXPECT_EQ(curve->to.x, p.to.x);
    EXPECT_EQ(curve->to.y, p.to.y);
  }
  // A diagonal leaves an oval on its ellipse, short of the rectangle's corner.
  first.x = 0;
  first.y = 0;
  first.shape = "oval";  // 200 x 40
  second.x = 600;
  second.y = 185;
  // The last placement left 7, -9 and 30 behind, and these would shift the points worked out
  // below.
  connect.baseDx = connect.endDy = connect.curveDx = 0;
  std::optional<CurvePoints> curve = ConnectCurve(card, connect);
  ASSERT_TRUE(curve);
  // centre 100,20 towards 650,200: the ellipse is left at about 152.1,37.1 (the
  // rectangle would be left at 161.1,40)
  EXPECT_EQ(curve->from.x, 152);
  EXPECT_EQ(curve->from.y, 37);

  // No element has the number 42. Without a second box there is no curve, and RenderHtml must
  // return false and leave the page untouched, not half written.
  connect.to = 42;
  EXPECT_FALSE(ConnectCurve(card, connect));
  std::string page;
  EXPECT_FALSE(connect.RenderHtml(card, PageMode::Editing, page));
  EXPECT_TRUE(page.empty());
}

TEST_F(ElementFragmentsTest, StraightOverviewAndUpdateForms) {
  std::string page;
  // The straight form joins the centres 200,70 and 450,215 and not the edges, each moved by 8 to
  // the left and 12 up: 192,58 and 442,203.
  ASSERT_TRUE(At(2).RenderAlternative(card, page));
  EXPECT_EQ(page,
            "<v:line style=\"position:absolute;z-index:-5;\" to=\"442pt,203pt\" from=\"192pt,58pt\" "
            "strokeweight=\"2px\" strokecolor=\"#FF0000\" ><v:fill on=\"false\" /></v:line>");

  page.clear();
  // The textbox keeps its place and size but shows the moving hint in place of its own text, with
  // a red outline.
  ASSERT_TRUE(At(1).RenderAlternative(card, page));
  EXPECT_EQ(page,
            "\r\n<DIV>\r\n<v:rect id=\"text1\" strokeweight=\"2pt\" strokecolor=\"red\" style=\"cursor:hand;;position:"
            "absolute;padding:0;border:0;z-index:-4 ; left:400pt; top:200pt;  width:100pt;height:30pt;\"\r\n "
            "fillcolor=\"#000000\"><Font size=1>Grab to Move.\r\n Right Click when positioned.</Font>\r\n</v:rect>"
            "</DIV>\r\n\r\n<v:rect style=\"position:absolute; left:-10000;\"></v:rect>\r\n\r\n");

  page.clear();
  // For the overview the tags are dropped and the text kept, and the reference "&lt" gets its
  // missing semicolon so that it does not run into the letter after it.
  static_cast<TextElement&>(At(1)).text = "a \tB>&lt\t/B>b";
  ASSERT_TRUE(At(1).RenderOverview(card, 0.5, page));
  // Appends to the same page, which therefore holds both fragments in this order. At scale 0.5 the
  // box at 400,200 moves to 200,100, and the centres 200,70 and 450,215 become 100,35 and 225,108,
  // with 107.5 rounded up.
  ASSERT_TRUE(At(2).RenderOverview(card, 0.5, page));
  EXPECT_EQ(page,
            "<v:rect id='text1' strokeweight='1pt' strokecolor='red' fillcolor='#000000' ONCLICK='ClickTEXT(this,1);' "
            "style='position:absolute;z-index:3; left:200; top:100; width:50; height:15;' >a &lt;b</v:rect>\r\n"
            "<v:line id='line2' strokeweight='1pt' strokecolor='black' style='position:absolute; top:0pt;left:0pt;"
            "Height:900pt;Width:900pt;' From='100px,35px' To='225px,108px' ></v:line>\r\n");

  std::string update;
  // The curve is sent without its surrounding DIV and marked InnerHTML, since the DIV is already
  // on the page and only its content is replaced. The label has no such wrapper, so its whole
  // element is replaced and marked OuterHTML.
  ASSERT_TRUE(At(2).AppendPositionUpdate(card, update));
  EXPECT_EQ(update, "<InnerHTML><v:curve id=\"connect1_2\" style=\"position:absolute;z-index:-5;cursor:hand;\"" +
                        Filled(kConnectEvents, 2) +
                        " from=\"234pt,90pt\" control1=\"329pt,145pt\" to=\"424pt,200pt\"  strokeweight=\"2px\" "
                        "strokecolor=\"#FF0000\" ><v:stroke endarrow=\"block\"/><v:fill on=\"false\" />\r\n"
                        "</v:curve>\r\n</InnerHTML>");
  update.clear();
  ASSERT_TRUE(At(5).AppendPositionUpdate(card, update));
  EXPECT_EQ(update, "<OuterHTML>" + Label5("", "cursor:hand;", Filled(kLabelEvents, 5)) + "</OuterHTML>");
}

TEST_F(ElementFragmentsTest, DecorationFillsAndArrows) {
  auto& circle = static_cast<CircleElement&>(At(3));
  // An empty fill colour gives no fill, a colour of its own gives that colour, and "same" in the
  // fixture gives the line colour.
  circle.fillColour = "";
  EXPECT_NE(Render(3, PageMode::Editing).find("<v:fill on=\"false\" />\r\n</v:arc>"), std::string::npos);
  circle.fillColour = "#ABCDEF";
  EXPECT_NE(Render(3, PageMode::Editing).find("<v:fill type=\"uniform\" color=\"#ABCDEF\"/>"), std::string::npos);

  // An open line as the counterpart to the closed box: it is expected with a round cap and no
  // mitred join. "SAME" in capitals has to work like "same", and the arrow name is written as a
  // stroke of its own.
  auto& line = Add(std::make_unique<PolylineElement>(10, 1, 0, 0, "black", "2", "SAME", "classic"));
  line.AddStep("10", "10");
  EXPECT_EQ(Render(10, PageMode::Testing),
            "<v:polyline id=\"polyline10\" points=\"400pt,200pt,410pt,210pt\"\r\nstyle=\"visibility: hidden;position:"
            "absolute;cursor:hand; z-index:-1; top:0pt;left:0pt;Height:900pt;Width:900pt;\"\r\n strokeweight=\"2pt\" "
            "strokecolor=\"black\" >\r\n<v:stroke endcap=\"Round\"/><v:fill type=\"uniform\" color=\"black\"/>"
            "<v:stroke endarrow='classic' />\r\n</v:polyline>");

  // A decoration whose owner is gone draws nothing; a picture stands at 40,40.
  At(3).owner = 42;
  std::string page;
  EXPECT_FALSE(At(3).RenderHtml(card, PageMode::Editing, page));
  EXPECT_TRUE(page.empty());
  // Unlike the circle, a picture is still drawn when its owner is missing, so Render may be used,
  // which expects success.
  At(8).owner = 42;
  EXPECT_NE(Render(8, PageMode::Editing).find("left:40pt;top:40pt;"), std::string::npos);
}

// ---- Hostile records ----

// Every record value that reaches the page is made inert: nothing a chapter
// holds can add an attribute, a tag or a script address to the page.
TEST_F(ElementFragmentsTest, HostileRecordValuesComeOutInert) {
  // The value tries several ways out at once: a double quote to end an attribute, a single quote
  // for attributes written with those, a tag, and a script address. Numbers 1 to 3 tell the parts
  // apart.
  const std::string attack = "x\" onmouseover=\"alert(1)\" '<script>alert(2)</script>javascript:alert(3)";
  auto& box = static_cast<TextElement&>(At(1));
  box.colour = attack;
  // The shape becomes part of the tag name, where no quote is needed to add an attribute, so this
  // value comes without any.
  box.shape = "rect onmouseover=alert(1)";
  // Width and font face end up inside a style, where a semicolon is enough to begin a new
  // property.
  box.width = "100pt;x:url(javascript:alert(1))";
  box.fillType = attack;
  box.extrusionDepth = attack;
  box.skewAngle = attack;
  auto& connect = static_cast<ConnectElement&>(At(2));
  connect.colour = attack;
  connect.lineWidth = attack;
  auto& circle = static_cast<CircleElement&>(At(3));
  circle.colour = attack;
  circle.fillColour = attack;
  auto& line = static_cast<PolylineElement&>(At(4));
  line.colour = attack;
  line.fillColour = attack;
  line.penWidth = attack;
  line.endArrow = attack;
  auto& label = static_cast<LabelElement&>(At(5));
  label.colour = attack;
  label.text = attack;
  label.fontFace = "Arial;x:expression(alert(1))";
  auto& picture = static_cast<ImageElement&>(At(8));
  picture.extension = attack;
  // The path of the copy is the store's answer and not a record value, but it is written into an
  // attribute like the others and has to be escaped too.
  copies.objects["5"] = "/copies/a\"onerror=\"alert(1)<script>.wav";

  for (PageMode mode : {PageMode::Editing, PageMode::Testing, PageMode::Integrating}) {
    for (std::int32_t number = 1; number <= 9; ++number) {
      const std::string page = Render(number, mode);
      SCOPED_TRACE(page);
      // An escaped value still contains the word, but followed by "&quot;", so these searches
      // match only where a real quote or a bare handler got through.
      EXPECT_EQ(page.find("onmouseover=\"alert"), std::string::npos);
      EXPECT_EQ(page.find("onmouseover=alert"), std::string::npos);
      EXPECT_EQ(page.find("onerror=\""), std::string::npos);
      EXPECT_EQ(page.find("<script"), std::string::npos);
      // Looks for number 1, which stands in the width. Number 3 belongs to the general value and
      // may remain as harmless text where that value is kept in escaped form.
      EXPECT_EQ(page.find("javascript:alert(1)"), std::string::npos);
      EXPECT_EQ(page.find("expression("), std::string::npos);
    }
  }
  // The values that are kept are escaped, those that must be colours or numbers fall back.
  const std::string text = Render(1, PageMode::Editing);
  // Two fallbacks at once: the shape becomes rect and the colour #000000.
  EXPECT_NE(text.find("<v:rect id=\"text1\" strokeweight=\"2pt\" strokecolor=\"#000000\""), std::string::npos);
  // The width is replaced as a whole by 510; the leading 100 is not picked out of it. The height
  // was not changed and stays 30.
  EXPECT_NE(text.find("width:510pt;height:30pt;"), std::string::npos);
  EXPECT_NE(text.find("<v:fill type=\"x&quot; onmouseover=&quot;alert(1)&quot; &#39;&lt;script&gt;"),
            std::string::npos);
  EXPECT_NE(text.find("backdepth=\"2px\" skewangle=\"225\""), std::string::npos);
  // An unusable line width becomes 0 and not some visible width.
  EXPECT_NE(Render(2, PageMode::Editing).find("strokeweight=\"0px\" strokecolor=\"#000000\""), std::string::npos);
  // An unusable fill colour leads to no fill, unlike a line colour, which becomes black. A black
  // fill would cover what lies beneath.
  EXPECT_NE(Render(3, PageMode::Editing).find("<v:fill on=\"false\" />"), std::string::npos);
  EXPECT_NE(Render(4, PageMode::Editing).find("<v:stroke endarrow='x&quot; onmouseover=&quot;alert(1)&quot; &#39;"),
            std::string::npos);
  const std::string labelPage = Render(5, PageMode::Editing);
  EXPECT_NE(labelPage.find("font:normal normal normal 12pt Arial\""), std::string::npos);
  EXPECT_NE(labelPage.find("string=\"x&quot; onmouseover=&quot;alert(1)&quot; &#39;"), std::string::npos);
  EXPECT_NE(Render(9, PageMode::Editing).find("VALUE = \"/copies/a&quot;onerror=&quot;alert(1)&lt;script&gt;.wav\""),
            std::string::npos);
}

// Stored textbox HTML is cleaned as it is written into the page, and cannot
// leave a tag, a comment or a raw-text element open for the text that follows it.
TEST_F(ElementFragmentsTest, HostileTextboxHtmlIsCleanedAndContained) {
  // Pairs of stored text, with tabs for "<", and what must remain of it. Removed elements such as
  // script lose their content as well, while unknown handlers and script addresses are taken out
  // of tags that may stay.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\tscript>alert(1)\t/script>\tb onmouseover=alert(1)>x\t/b>", "<b>x</b>"},
      {"\ta href=\"javascript:alert(1)\">y\t/a>\timg src=x onerror=alert(1)>", "<a>y</a>"},
      // a tag left open would swallow the markup that follows into its attribute
      {"\tb title=\"", ""},
      // a comment or raw-text element that ends inside what the cleaner took
      // for an attribute value: without it, the value is a value for the browser too
      {"\t!-- \tb title=\"-->\timg src=x onerror=alert(1)>\">", "\">"},
      {"\ttextarea>\tb title=\"\t/textarea>\timg src=x onerror=alert(1)>\">",
       "<b title=\"</textarea><img src=x onerror=alert(1)>\">"},
      {"\tstyle>\tb title=\"\t/style>\tsvg onload=alert(1)>\">", "<b title=\"</style><svg onload=alert(1)>\">"},
      {"\tmeta http-equiv=\"refresh\" content=\"0;url=http://example.com\">\tbase href=\"http://example.com/\">", ""},
      // blanks turned into spaces do not turn a value into an attribute
      {"\tb x=  onmouseover=alert(1)>z\t/b>", "<b x=&nbsp>z</b>"},
      {"\tsvg>\tanimate attributeName=href values=\"javascript:alert(1)\"/>\t/svg>", "<animate attributeName=href />"},
      {"a < b \t/ x> c <", "a &lt; b  c &lt;"},
  };
  auto& box = static_cast<TextElement&>(At(1));
  for (const auto& [text, shown] : cases) {
    box.text = text;
    const std::string page = Render(1, PageMode::Integrating);
    // The search text begins at the end of the inner DIV's tag and runs to the end of the textbox,
    // so it matches only if the cleaned text is all that stands between, with nothing before or
    // after it.
    EXPECT_NE(page.find("ProcessKeyUp() \">\r\n" + shown + "\r\n</DIV>\r\n</v:textbox>"), std::string::npos)
        << page;
    EXPECT_EQ(box.text, text);  // the stored text stays as it was
  }
  // The function takes text with real "<" characters, after the tabs have been replaced. Tags that
  // are allowed keep their capitals and unquoted values.
  EXPECT_EQ(PageSafeHtml("<B>bold</B> <font color=red>x</font>"), "<B>bold</B> <font color=red>x</font>");
}

TEST(FragmentValues, ColoursNumbersNamesAndExtensions) {
  EXPECT_EQ(SafeColour("#A0b1C2"), "#A0b1C2");
  EXPECT_EQ(SafeColour("red"), "red");
  // Six digits are required after "#"; the three-digit form is refused like any other unknown
  // text.
  EXPECT_EQ(SafeColour("#FFF"), "#000000");
  EXPECT_EQ(SafeColour("#GGGGGG"), "#000000");
  // The fallback can be given by the caller; without one it is #000000, as in the lines before.
  EXPECT_EQ(SafeColour("red;x", "blue"), "blue");
  EXPECT_EQ(SafeColour(""), "#000000");
  EXPECT_EQ(SafeNumberText("-12.5", "1"), "-12.5");
  // The whole text must be a number. A number followed by a unit gives the fallback and not 12.
  EXPECT_EQ(SafeNumberText("12px", "1"), "1");
  EXPECT_EQ(SafeNumberText("", "1"), "1");
  EXPECT_EQ(SafeNumberText("-", "1"), "1");
  EXPECT_EQ(EscapeAttribute("a&b\"c'd<e>"), "a&amp;b&quot;c&#39;d&lt;e&gt;");
  // Unlike EscapeAttribute, this one keeps references that are already there, even without a
  // semicolon, and escapes only an "&" that begins none. Text that was escaped before is thus not
  // escaped twice.
  EXPECT_EQ(EscapeHtmlAttribute("&amp x &lt & #"), "&amp x &lt &amp; #");
}

}  // namespace
}  // namespace lantern

namespace lantern {
namespace {

// A whole page of a card's fragments in editing mode, as the browser
// fixtures hold them.
std::string FixturePage(ElementList& card, const std::string& title) {
  // The flag is set at the end of the load handler. Height statements are put in front of it, so
  // if one of them fails in the browser the flag stays unset.
  std::string body = "<BODY id='thebody' ONLOAD=\"window.loadedFine=true; \">\r\n";
  std::string page =
      "<HTML xmlns:v=\"urn:schemas-microsoft-com:vml\">\r\n<HEAD><META http-equiv=\"Content-Type\" "
      "content=\"text/html; charset=windows-1252\">\r\n<TITLE>" +
      title + "</TITLE>\r\n</HEAD>\r\n";
  std::string elements;
  {
    // Rendering may still change the body tag, so body and elements are kept in separate strings
    // and joined after the loop. Joined earlier, the page would miss the height statement of the
    // textbox without a height.
    FragmentScope scope({"/cards", &body});
    for (CardElement& element : card) element.RenderHtml(card, PageMode::Editing, elements);
  }
  return page + body + elements + "\r\n</BODY>\r\n</HTML>\r\n";
}

// The page that the browser test draws (tests/browser/fragments.test.mjs): one
// card's fragments as the fragment code writes them now. Set
// LANTERN_UPDATE_FIXTURES to write it afresh after a change of the fragments.
std::string FragmentFixturePage() {
  // Gives file names without a folder, which a browser looks up beside the fixture page. This
  // keeps the page the same on any machine, with no temporary paths in it.
  class FixtureCopies : public MediaCopies {
   public:
    std::optional<std::string> TempCopy(const std::string&, std::string_view number, std::uint32_t,
                                        std::string_view) override {
      if (number == "2") return "picture.svg";
      if (number == "5") return "sound.wav";
      return std::nullopt;
    }
    std::string ProgramFolder() const override { return "missing/"; }
  } copies;
  // The copies are a local object, so the previous ones must be back before this function returns.
  // The page is built before that, as its pictures and sounds are looked up while rendering.
  MediaCopies* previous = SetMediaCopies(&copies);

  ElementList card;
  // The empty height makes this box add its statement to the load handler, so the browser page
  // covers that path too.
  card.Append(std::make_unique<TextElement>(0, 30, 30, "Question \tB>one\t/B>", "", "150"));
  card.Append(std::make_unique<TextElement>(1, 300, 150, "Answer", "30", "120"));
  card.Append(std::make_unique<ConnectElement>(2, 0, 1, "#FF0000", "2"));
  card.Append(std::make_unique<CircleElement>(3, 1, 0, 60, "#00AA00", 2, 60, 30, "same"));
  auto box = std::make_unique<PolylineElement>(4, 1, 100, 60, "#0000FF", "2");
  box->AddStep("40", "0");
  box->AddStep("0", "30");
  box->AddStep("-40", "0");
  box->AddStep("0", "-30");
  card.Append(std::move(box));
  card.Append(std::make_unique<LabelElement>(5, 0, 0, 90, "A label", 6, 0, "#C00000"));
  card.Append(std::make_unique<LinkElement>(6, 1, 120, "Other", 3, "Title"));
  card.Append(std::make_unique<PextElement>(7, 1, 0, -30, ".pdf", "Book", "3", 7));
  card.Append(std::make_unique<ImageElement>(8, 0, 0, 120, 45, 60, ".svg", "Book", "2", 1));
  card.Append(std::make_unique<ImageElement>(9, 1, 200, 60, 30, 150, ".wav", "Book", "5", 2));
  // Object 9 is unknown to the copies above, so the page holds one not-found picture, addressed
  // from "missing/".
  card.Append(std::make_unique<ImageElement>(10, 1, 0, 120, 30, 30, ".jpg", "Book", "9", 3));
  // A chapter's hostile text: none of it may run or reach the markup after it.
  card.Append(std::make_unique<TextElement>(
      11, 30, 400,
      "\timg src=x onerror=\"window.hacked=1\">\ttextarea>\tb title=\"\t/textarea>\timg src=x "
      "onerror=window.hacked=2>\">\tb title=\"",
      "40", "200"));
  // Has no tag at all: these words become attributes only if the text were to land inside a tag
  // left open by the box before it, which ends in an unfinished one.
  card.Append(std::make_unique<TextElement>(12, 300, 400, "x onmouseover=window.hacked=3 autofocus onfocus=window.hacked=4",
                                            "40", "200"));

  const std::string page = FixturePage(card, "Fragments");
  SetMediaCopies(previous);
  return page;
}

// Links in textboxes whose addresses would run script when clicked, written
// in the forms a browser decodes (named and numeric references, with and
// without ";", blanks and control characters), and one link a card may hold.
std::string ScriptAddressFixturePage() {
  // Entry n sets the flag to n and is shown in the link with the id "link" and n, so a flag found
  // in the browser tells which form ran. The last entry sets it on the parent, as it would run in
  // a document of its own.
  const std::vector<std::string> hrefs = {
      "javascript&colon;window.hacked=1",
      "java&Tab;script:window.hacked=2",
      "java&NewLine;script:window.hacked=3",
      "&#x6A&#x61vascript&#x3a;window.hacked=4",
      "JaVaScRiPt&colon;window.hacked=5",
      " &#x09;javascript&#58;window.hacked=6",
      "jav&#x0A;ascript&colon;window.hacked=7",
      "&#x76;bscript:window.hacked=8",
      "data:text/html,&lt;script&gt;parent.hacked=9&lt;/script&gt;",
  };
  ElementList card;
  std::int32_t number = 0;
  for (const std::string& href : hrefs) {
    const std::string id = "link" + std::to_string(number + 1);
    // The rows are 40 apart and the boxes 20 high, so that no link covers another: the first is at
    // 30, the second at 70. Element numbers start at 0 and link ids at 1.
    card.Append(std::make_unique<TextElement>(
        number, 30, 30 + number * 40, "\ta id=\"" + id + "\" href=\"" + href + "\">" + id + "\t/a>", "20", "150"));
    ++number;
  }
  // After the loop the number is 9, the next free one, which puts this box at 390 below the rest.
  // Its address points into the page and has to survive, which shows that links are not simply all
  // removed.
  card.Append(std::make_unique<TextElement>(number, 30, 30 + number * 40,
                                            "\ta id=\"kept\" href=\"#kept\">kept\t/a>", "20", "150"));
  for (CardElement& box : card) box.colour = "#E0E0FF";
  return FixturePage(card, "Script addresses");
}

// The fixture pages of the browser tests must be what the fragments give today.
TEST(FragmentFixture, BrowserFixturesAreTheFragmentsOfToday) {
  // Both pages are built before a file is opened, so a failure while building leaves the stored
  // fixtures as they are.
  const std::vector<std::pair<std::string, std::string>> fixtures = {
      {"card_fragments.htm", FragmentFixturePage()},
      {"script_addresses.htm", ScriptAddressFixturePage()},
  };
  for (const auto& [name, page] : fixtures) {
    const std::string path = std::string(LANTERN_SOURCE_DIR) + "/tests/browser/fixtures/" + name;
    // Any value counts, even an empty one, since only the presence of the variable is asked.
    if (std::getenv("LANTERN_UPDATE_FIXTURES")) {
      // Binary mode keeps the "\r\n" of the page as it is on all systems. The stream is a
      // temporary that is closed at the end of this statement, so the read below sees the complete
      // file.
      std::ofstream(path, std::ios::binary) << page;
    }
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function. A file
    // that cannot be opened gives an empty string, which then fails the comparison.
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Runs after an update as well, and so also checks that the file could be written.
    EXPECT_EQ(stored, page) << "run with LANTERN_UPDATE_FIXTURES=1 to write " << path;
  }
}

}  // namespace
}  // namespace lantern
