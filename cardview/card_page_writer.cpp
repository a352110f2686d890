#include "cardview/card_page_writer.h"

#include <array>
#include <vector>
#include <thread>
#include <utility>

#include "cardview/view_ctrl.h"
#include "document/card.h"
#include "document/card_element.h"
#include "document/element_fragments.h"
#include "document/string_helpers.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace lantern {
namespace {

constexpr std::string_view kOnLoadCall = "OnLoadResetAlternative();";
// Shown to the person instead of a message the page reserves ("<FM>", "<APP>").
constexpr std::string_view kPageTitle = "Lantern - study cards";

// The linked files of the card page script, in the order they must load.
constexpr std::array<std::string_view, 5> kScriptFiles = {"vml.js", "card_page.js", "card_page_mouse.js",
                                                          "card_page_timer.js", "card_drawing.js"};

struct Subject {
  std::string number;  // empty: the page opens without a subject
  std::int32_t clickX = -1;
  std::int32_t clickY = -1;
};

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "12", or "12&300*40" with the click position in pixels. The subject goes
// into the page's script, so only an element number is taken.
Subject ReadSubject(std::string_view argument) {
  Subject subject;
  std::size_t ampersand = argument.find('&');
  std::string_view number = argument.substr(0, ampersand);
  if (!AllDigits(number)) return subject;
  subject.number = std::string(number);
  if (ampersand == std::string_view::npos) return subject;
  std::size_t star = argument.find('*', ampersand + 1);
  if (star == std::string_view::npos) return subject;
  subject.clickX = ParseInt(argument.substr(ampersand + 1, star - ampersand - 1));
  subject.clickY = ParseInt(argument.substr(star + 1));
  return subject;
}

bool TakesSubject(PagePurpose purpose) {
  return purpose == PagePurpose::AddGraphic || purpose == PagePurpose::OnscreenEdit;
}

// The fragments are drawn for the study mode; modes the fragments do not know
// are ordinary viewing and editing.
PageMode FragmentMode(std::int32_t studyMode) {
  switch (studyMode) {
    case 2:
    case 3:
    case 4:
    case 5:
      return static_cast<PageMode>(studyMode);
    default:
      return PageMode::Editing;
  }
}

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

std::string Head(const PageSettings& settings) {
  std::string head = "<HTML xmlns:v=\"urn:schemas-microsoft-com:vml\">  \r\n<HEAD>  \r\n<TITLE>";
  head += kPageTitle;
  head += "</TITLE>";
  head +=
      "<style>v\\:* { behavior: url(#default#VML); }\r\n"
      "td {font-size:10pt;}\r\n"
      "table {border-style:outset; border-width:0.05cm }\r\n"
      "body {cursor:default}\r\n"
      "div {cursor:default}\r\n"
      "</style>\r\n";
  head += "<link rel=\"stylesheet\" href=\"" + settings.scriptAddress + "card_page.css\">\r\n";
  for (std::string_view file : kScriptFiles) {
    head += "<script src=\"" + settings.scriptAddress + std::string(file) + "\"></script>\r\n";
  }
  return head;
}

// The body of OnLoadResetAlternative: the page's start values, the reveal of a
// testing page's question, the page purpose's start, and the page timer.
std::string OnLoadScript(const Card& card, const CardPageRequest& request, const Subject& subject,
                         const PageSettings& settings, bool presentation) {
  const bool testing = request.studyMode == 2;
  std::string script =
      "tLastFocussedonTextbox=-100; IDTextElementLastClicked=''; dbgsizeTF=false; PresentFunction='nil'; fnInit(); "
      "dragging=false; EditingTF=false; OnscreenDlgActivatedTF=false; TextSubjectLastEdited=undefined; "
      "TextChildofSubjectLastEdited=undefined; SubjectRelativeTo=undefined; tLastClickConnect=-1; timelastclick=0; "
      "timelastdown=0; MarkConnectorTO='nil'; MarkConnectorFROM='nil'; pagetime=0; ";
  if (!presentation) script += "scrolltextstring='Loading ....';";
  script += " scrolltextleft=290; NegativePositiveScrollTextVector=-10; tAutoEvent=0;";
  script += "ReturnFunctionIndicator=" + std::to_string(settings.returnFunctionIndicator) + ";";
  script += std::string("DictateTF=") + TrueFalse(request.dictate) + ";";
  script += std::string("MultiConnectTF=") + TrueFalse(request.multiConnect) + ";";
  script += "XClick=" + std::to_string(subject.clickX) + "; YClick=" + std::to_string(subject.clickY) + "; ";
  script += "ThinketPresentFunction=" + std::to_string(request.studyMode) + ";";
  script += presentation ? "AutoWithinPresModeTF=true; PresentationModeButtonCheckedAtStartTF=true;"
                         : "AutoWithinPresModeTF=false;";
  script += "HelpCompleteModeTF=false;";
  if (testing) {
    script += "\r\n";
    std::int32_t textboxes = 0;
    for (const CardElement& element : card.elements) {
      if (!HasScriptName(element)) continue;
      script += "State" + std::string(KindWord(element.Kind())) + std::to_string(element.number) + "=0;";
      if (element.IsText()) ++textboxes;
    }
    script += "\r\nTotalTextObjectCount=" + std::to_string(textboxes) + ";\r\n";
    // Only a textbox has a Signaltext function to reveal it.
    const CardElement* first = card.elements.Head();
    if (!presentation && first && first->IsText() && HasScriptName(*first)) {
      script += "Signaltext" + std::to_string(first->number) + "(null,'click');\r\n";
    }
  }
  const bool withSubject = TakesSubject(request.purpose) && !subject.number.empty();
  if (withSubject && request.purpose == PagePurpose::AddGraphic) {
    script += "Ofromx=-1; fromx=0; PresentFunction='AddGraphic'; PosDiv='onscreen'; "
              "BlankEditBackground.style.left='-10000px'; document.title=document.title+'CommandThinketADDGRAPHIC" +
              subject.number + "*';\r\n";
  }
  if (withSubject) {
    script += "NumberofSubjectRelativeTo='" + subject.number + "';SubjectRelativeTo=text" + subject.number +
              "; ParentofSubjectRelativeTo=SubjectRelativeTo.parentElement; \r\n";
  } else {
    script += "NumberofSubjectRelativeTo='';";
  }
  if (withSubject && request.purpose == PagePurpose::OnscreenEdit) script += "StartOnscreenEditMode(); ";
  script += "TimerLoop();   \r\n";
  return script;
}

// The page's own script: the drawing pen, the window edges, the testing
// script and the on-load function. The fixed script is in the linked files.
std::string PageScript(const Card& card, const CardPageRequest& request, const Subject& subject,
                       const PageSettings& settings, bool presentation) {
  std::string script = "<script language=\"javascript\">\t\r\n";
  script += "PColor=\"" + SafeColour(settings.drawingColour) + "\"\r\nPWidth=\"" +
            SafeNumberText(settings.drawingWidth, "6") + "\"\r\n";
  script += "YReverseContext=" + std::to_string(settings.windowBottom * 3 / 4) +
            "; XReverseContext=" + std::to_string(settings.windowRight * 3 / 4) + ";\r\n";
  if (request.studyMode == 2) script += TestingScript(card, presentation);
  script += "function OnLoadResetAlternative() {\t\r\n";
  script += OnLoadScript(card, request, subject, settings, presentation);
  script += "}\t\r\n</script>\r\n</head>\r\n";
  return script;
}

// The body opening tag. `onLoad` is the text of its load handler.
std::string BodyTag(const Card& card, std::string_view onLoad) {
  std::string tag = "<BODY  id='thebody' ONLOAD=\"";
  tag += onLoad;
  tag += " \" ";
  // The colour comes from the chapter: only a colour is written, never attribute text.
  const std::string colour = SafeColour(card.backgroundColour, "");
  if (!colour.empty()) tag += " bgcolor=\"" + colour + "\" ";
  tag += " onkeydown = \"CheckKey(); if (!ReturnValue) event.returnValue = false;\"\t\r\n>\r\n";
  return tag;
}

void AppendPageFurniture(std::string& body, bool presentation) {
  body += "\r\n\r\n<font size=\"1\"><DIV id=\"scrolltext\" \tnoWrap=\"true\" "
          "style=\"position:absolute; top:4;left:0;z-index:10000\">";
  body += presentation ? "." : "Loading ....";
  body += "</DIV></font>\r\n";
  body +=
      "<DIV id=\"ClickToBlankEditBackground\" style=\"display:none\" "
      "onclick=\"BlankEditBackground.innerHTML='';document.title='';\"></DIV>\r\n"
      "<DIV id=\"ClickToUpdateSubjectRelativeToandChildren\" style=\"display:none\" "
      "onclick=\"UpdateSubjectRelativeToandChildren();\"></DIV>\r\n"
      "<DIV id=\"FastMessageForProcess\" style=\"display:none\" onclick=\"ProcessFastMessagesOnClick();\"></DIV>\r\n";
  body +=
      "<v:rect id=\"SelectRect\" strokeweight=\"1pt\" strokecolor=\"red\" "
      "style=\"position:absolute;left:-1000px;top:0px;width:0px;height:0px;z-index:15\">"
      "<v:stroke dashstyle=\"ShortDot\"/><v:fill on=\"false\"/></v:rect>\r\n"
      "<v:rect id=\"SelectOverRect\" strokeweight=\"1pt\" strokecolor=\"red\" "
      "style=\"position:absolute;left:-1000px;top:0px;width:0px;height:0px;z-index:16;cursor:hand\" "
      "onmousedown=\"downonlySELECTOVERRECT(this,event)\" ondblclick=\"SelectCommand('Del ')\">"
      "<v:stroke dashstyle=\"Dash\"/><v:fill on=\"true\" opacity=\"20%\" color=\"#c0c0c0\"/></v:rect>\r\n";
  for (std::string_view handle : {"ResizeTL", "ResizeTR", "ResizeBL", "ResizeBR"}) {
    body += "<v:rect id=\"";
    body += handle;
    body +=
        "\" strokeweight=\"1pt\" strokecolor=\"red\" "
        "style=\"position:absolute;left:-1000px;top:0px;width:10px;height:10px;z-index:16;cursor:move\" "
        "onmousedown=\"downonlyRESIZERECT(this,event)\"></v:rect>\r\n";
  }
}

void AppendEditBackground(std::string& body, std::int32_t studyMode) {
  body += "\r\n\r\n<DIV id=\"BlankEditBackground\"   ondrop=\"SlowSignalDropHasOccurred();\"  "
          "ondragenter=\"this.contentEditable='true';this.unselectable='false'; \"  ";
  body += "style=\"position:absolute;top:0;left:0;z-index:";
  body += studyMode == 2 ? "-6" : "-11";
  body += ";height:4000px;width:4000px;\" ";
  if (studyMode == 2) {
    body += "ondblclick=\"doubleclickFINISHTESTING()\"";
  } else if (studyMode != 3) {
    body +=
        "onmousemove=\"mousemoveEDITMODEBACKGROUND(this,event)\" "
        "ondblclick=\"Ypos=Math.trunc((event.clientY+ScrollY())*3/4);Xpos=Math.trunc((event.clientX+ScrollX())*3/4);"
        "clickADDELEMENT('text');\" "
        "onclick=\"clickEDITMODEBACKGROUND(this,event)\" onmousedown=\"downonlyEDITMODEBACKGROUND(this,event)\"";
  }
  body += "></DIV>\r\n";
}

struct Menu {
  std::string_view id;
  std::vector<std::string_view> items;
};

// The menus' items are wired by the page script, which finds them by their
// labels; the cells only light up under the mouse.
void AppendMenu(std::string& body, std::string_view id, std::string_view left,
                const std::vector<std::string_view>& items) {
  body += "<DIV id=\"";
  body += id;
  body += "\" style=\"position:absolute;left:";
  body += left;
  body += ";top:0px;z-index:2000\"><table>";
  for (std::string_view item : items) {
    body += "<tr><td onmouseover=\"tdover(this)\" onmouseout=\"tdout(this)\">";
    body += item;
    body += "</td></tr>";
  }
  body += "</table></DIV>\r\n";
}

void AppendContextMenus(std::string& body, bool multipleChoice) {
  // Only a multiple-choice card offers its question's editor, first.
  std::vector<std::string_view> background;
  if (multipleChoice) background.push_back("EDIT Multiple Choice Question");
  for (std::string_view item : {"TEXT ADD", "Paste", "UNDO", "Print", "Alter Background", "Alter Weighting",
                                "Move Relative Y/N", "Connects Visible Y/N"}) {
    background.push_back(item);
  }
  const std::vector<Menu> menus = {
      {"contextTEXTEDITMODE",
       {"Connect TO this", "Connect FROM", "Add Graphic", "Add Hyperlink", "Add Sound", "Copy Textbox", "Cut",
        "Delete", "Search/Find", "Edit Connects TO", "Put Behind", "Move All Graphics", "Chng Owner of Objects"}},
      {"contextSELECTOVERRECT", {"Cut", "Copy", "Delete", "Edit Multiple Objects", "Change Owner of Objects"}},
      {"contextTEXTONSCREENEDITMODE",
       {"Connect TO this", "Connect FROM", "Add Graphic", "Add Hyperlink", "Add Sound", "Cut Text", "Copy", "Paste",
        "Delete", "Select All", "Search/Find"}},
      {"contextBACKGROUNDEDITMENU", background},
      {"contextCONNECT", {"Move", "Put Behind", "Fill On/Off", "EDIT", "Change Owner", "! DELETE !", "ALL DELETE"}},
      {"contextIMAGE", {"RESIZE", "Put Behind", "EDIT", "! DELETE !"}},
  };
  for (const Menu& menu : menus) AppendMenu(body, menu.id, "-1000px", menu.items);
}

void AppendDrawingLayer(std::string& body) {
  body +=
      "<DIV id=\"DrawingDiv\" style=\"position:absolute; top:0pt;left:-10000pt;width:4000pt;height:4000pt;"
      "z-index:3\""
      " ondrop=\"redrawafterdrop(event)\" ondragenter=\"makedrawingdiveditableandselectable()\""
      " onmousemove=\"drawmousemove(event)\" onmouseup=\"drawmouseup(event)\" ondblclick=\"drawdoubleclick(event)\""
      " onmouseover=\"drawmouseover()\" onmousedown=\"drawmousedown(event)\"></DIV>\r\n";
  AppendMenu(body, "contextDrawingDiv", "-10000pt", {"UNDO"});
  body += "<TEXTAREA id=\"TA\" style=\"position:absolute;top:-4000;left:0\" >Default Text</TEXTAREA>";
}

// Each element appends its fragment; one that cannot is left out, and the
// person decides whether it goes from the card too. Returns the text of the
// body's load handler.
//
// A fragment may add a load-time fix by inserting it at the start of the
// body's ONLOAD attribute (a textbox without a height takes its text's height
// there). Each fragment is drawn behind a small stand-in of the body tag, so
// that the fix is collected without moving the whole body each time; the
// fixes then stand in the handler in the order the insertions would give,
// the latest first.
// Elements whose fragment failed and that the person agreed to delete are
// left in `doomed`: they go after the page is written, so that the walk and
// the elements after them see the card unchanged.
std::string AppendElements(Card& card, PageMode mode, std::string& body, std::vector<CardElement*>& doomed) {
  constexpr std::string_view kStandInTag = "<BODY ONLOAD=\"";
  std::vector<std::string> fixes;
  bool holding = false;
  std::string scratch;
  CardElement* element = card.elements.Head();
  while (element) {
    CardElement* next = ElementList::NextOf(element);
    // The page asks at once for the textbox that will own the held objects.
    if (element->number == kHoldingTextbox) holding = true;
    scratch.assign(kStandInTag);
    scratch += "\">";
    bool rendered = element->RenderHtml(card.elements, mode, scratch);
    std::size_t tagEnd = scratch.find("\">", kStandInTag.size());
    if (rendered && scratch.starts_with(kStandInTag) && tagEnd != std::string::npos) {
      if (tagEnd > kStandInTag.size()) fixes.push_back(scratch.substr(kStandInTag.size(), tagEnd - kStandInTag.size()));
      body.append(scratch, tagEnd + 2);
    } else {
      if (element->IsText()) ShowMessage(element->GetObjectSpecifics(card.elements, "text"));
      Answer answer = ShowMessage("An error has occurred on this page... an object is un-interpretable.. delete this object?",
                                  "Problem", Buttons::YesNo, Icon::Question);
      if (answer == Answer::Yes) doomed.push_back(element);
    }
    element = next;
  }
  std::string onLoad;
  for (auto fix = fixes.rbegin(); fix != fixes.rend(); ++fix) onLoad += *fix;
  onLoad += kOnLoadCall;
  if (holding) onLoad += " document.title='<FM><E>text88888888</E><Reass>t</Reass>';ProcessFastMessagesOnClick();";
  return onLoad;
}

}  // namespace

CardPageWriter::CardPageWriter(PageSettings settings) : settings_(std::move(settings)) {
  if (!settings_.pause) {
    settings_.pause = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
  }
}

bool CardPageWriter::Write(Card& card, const CardPageRequest& request) {
  const bool presentation = request.studyMode == 2 && request.purpose == PagePurpose::Presentation;
  Subject subject;
  if (TakesSubject(request.purpose)) subject = ReadSubject(request.argument);

  std::string body;
  AppendPageFurniture(body, presentation);
  std::string onLoad;
  std::vector<CardElement*> doomed;
  removedAfterFailure_ = 0;
  {
    // Pictures and attached files are found in the store beside the card's chapter.
    FragmentScope scope({card.folder, nullptr});
    onLoad = AppendElements(card, FragmentMode(request.studyMode), body, doomed);
  }
  AppendEditBackground(body, request.studyMode);
  AppendContextMenus(body, card.multipleChoice);
  AppendDrawingLayer(body);
  body += "</BODY>";

  // The script is written after the elements: a fragment that failed may have
  // taken its element off the card.
  const std::string head = Head(settings_);
  const std::string pageScript = PageScript(card, request, subject, settings_, presentation);
  const std::string bodyTag = BodyTag(card, onLoad);
  constexpr std::string_view kEnd = "\r\n</HTML>";
  std::string page;
  page.reserve(head.size() + pageScript.size() + bodyTag.size() + body.size() + kEnd.size());
  page += head;
  page += pageScript;
  page += bodyTag;
  page += body;
  page += kEnd;

  if (!doomed.empty()) {
    // What the deleted elements leave detached (their connects and
    // decorations) goes too; the card is changed and must be saved.
    const std::size_t before = card.elements.Size();
    for (CardElement* element : doomed) card.elements.Remove(element);
    card.Validate();
    card.changedMark = 1;
    removedAfterFailure_ = before - card.elements.Size();
  }

  if (request.output) {
    *request.output = std::move(page);
    return false;
  }
  if (request.view) {
    // The linked script files need no injection, and the on-load step needs
    // the body: the page carries both, and the view has nothing left to add.
    PendingPage& pending = request.view->Pending();
    pending.body.clear();
    for (std::string& further : pending.further) further.clear();
    for (std::string& script : pending.scripts) script.clear();
    pending.scriptCount = 0;
  }
  if (!request.write) return true;

  const std::string path =
      request.purpose == PagePurpose::WriteToFile
          ? request.argument
          : (settings_.pageFolder.empty() ? settings_.programFolder : settings_.pageFolder) + "tkc.htm";
  if (TheFiles().WriteAtomic(path, page)) return true;
  settings_.pause(std::chrono::milliseconds(500));
  if (TheFiles().WriteAtomic(path, page)) return true;
  ShowMessage("Failed save card error 15150");
  return false;
}

}  // namespace lantern
