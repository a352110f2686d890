// The generated script of a testing page.
//
// Every element of a testing page is drawn hidden (textboxes 10000pt to the
// left of their place). The learner reveals the card step by step: a click on
// a textbox moves it into place and reveals what it owns, and its connects
// lead on to the answers. Each element carries a state variable
// ("State" + kind word + number): 0 not seen, 1 seen, 2 its connects shown;
// a right click on a textbox marks it instead (2 known, 3 almost, 4 not known)
// and tells the program. ContinueDemo runs the same steps by itself, with a
// pause on each textbox long enough to read it.
#include <deque>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "cardview/card_page_writer.h"
#include "document/card.h"
#include "document/card_element.h"
#include "document/string_helpers.h"

namespace lantern {
namespace {

std::string Number(std::int32_t value) { return std::to_string(value); }

// The card's references looked up once, so that the script grows linearly
// with the card: connects by the textbox they start at, decorations by their
// owner, textboxes by number.
struct CardIndex {
  explicit CardIndex(const ElementList& elements) {
    for (const CardElement& element : elements) {
      if (!HasScriptName(element)) continue;
      if (element.IsText()) textboxes.emplace(element.number, &element);
      if (element.Kind() == ElementKind::Connect) connectsFrom[element.from].push_back(&element);
      else if (!element.IsText()) owned[element.owner].push_back(&element);
    }
  }
  const std::vector<const CardElement*>& ConnectsFrom(std::int32_t number) const { return Find(connectsFrom, number); }
  const std::vector<const CardElement*>& OwnedBy(std::int32_t number) const { return Find(owned, number); }
  // The first textbox with this number, as FindTextbox gives it.
  const CardElement* Textbox(std::int32_t number) const {
    auto found = textboxes.find(number);
    return found == textboxes.end() ? nullptr : found->second;
  }

  std::unordered_map<std::int32_t, std::vector<const CardElement*>> connectsFrom;
  std::unordered_map<std::int32_t, std::vector<const CardElement*>> owned;
  std::unordered_map<std::int32_t, const CardElement*> textboxes;

 private:
  static const std::vector<const CardElement*>& Find(
      const std::unordered_map<std::int32_t, std::vector<const CardElement*>>& map, std::int32_t number) {
    static const std::vector<const CardElement*> kNone;
    auto found = map.find(number);
    return found == map.end() ? kNone : found->second;
  }
};

std::string StateVariable(const CardElement& element) {
  return "State" + std::string(KindWord(element.Kind())) + Number(element.number);
}

bool IsUntested(const CardElement& connect, const ElementList& elements) {
  return connect.GetObjectSpecifics(elements, "TestingTF") == "f";
}

// Moves a shape that the testing page drew 10000pt to the left into its place.
std::string MoveIntoPlace(const std::string& id) {
  return "var shape=El('" + id + "'); if (shape) shape.style.left=(StylePx(shape,'left')*3/4+10000)+'pt';";
}

void AppendSignaltext(const Card& card, const CardIndex& index, const CardElement& textbox, bool presentation,
                      std::string& script) {
  const ElementList& elements = card.elements;
  const std::string n = Number(textbox.number);
  const std::string state = StateVariable(textbox);
  script += "function Signaltext" + n + "(evt,downorclick) {\r\n";
  script += "\tif (downorclick=='click') {\r\n";
  // The second click of a double click: the double click itself signals twice.
  script += "\t\tif (evt && evt.type=='click' && evt.detail>=2) return;\r\n";
  script += "\t\tif (" + state + "==0) {\r\n";
  script += "\t\t\t" + MoveIntoPlace("text" + n) + "\r\n";
  script += "\t\t\tCheckTimeForFeedback(); " + state + "=1;\r\n";
  for (const CardElement* connect : index.ConnectsFrom(textbox.number)) {
    if (IsUntested(*connect, elements)) script += "\t\t\tSignalconnect" + Number(connect->number) + "();\r\n";
  }
  for (const CardElement* owned : index.OwnedBy(textbox.number)) {
    const CardElement& element = *owned;
    std::string id = std::string(KindWord(element.Kind())) + Number(element.number);
    switch (element.Kind()) {
      case ElementKind::Image:
        script += "\t\t\t{ " + MoveIntoPlace(id) + " }\r\n";
        break;
      case ElementKind::Polyline:
      case ElementKind::Label:
      case ElementKind::Circle:
      case ElementKind::Link:
      case ElementKind::Pext:
        script += "\t\t\tif (El('" + id + "')) El('" + id + "').style.visibility='visible';\r\n";
        break;
      default:
        break;
    }
  }
  script += "\t\t} else if (" + state + "<3) {\r\n";
  script += "\t\t\t" + state + "+=1; if (" + state + "==3) " + state + "=2;\r\n";
  for (const CardElement* connect : index.ConnectsFrom(textbox.number)) {
    script += "\t\t\tSignalconnect" + Number(connect->number) + "();\r\n";
  }
  script += "\t\t}\r\n\t\treturn;\r\n\t}\r\n";
  // Right (2) or middle (1) button: Chromium's numbering.
  script += "\tif (evt && (evt.button==2 || evt.button==1)) {\r\n";
  script += "\t\tif (TotalTextObjectCount>0) { RightClickStartStopDemo(true); return; }\r\n";
  if (presentation) {
    script += "\t\talert('Cannot \"Mark\" your results in Demo / Presentation Mode'); return;\r\n";
  }
  script += "\t\t" + state + "+=1; if (" + state + ">4) " + state + "=2;\r\n";
  script += "\t\tif (" + state + "==2) BoxColor='#00FF00'; if (" + state + "==3) BoxColor='#FF8000'; if (" + state +
            "==4) BoxColor='red';\r\n";
  script += "\t\tvar box=El('text" + n + "');\r\n";
  script += "\t\tResizeX=Math.trunc((StylePt(box,'left')-3)*4/3); ResizeY=Math.trunc((StylePt(box,'top')-3)*4/3);\r\n";
  script += "\t\tResizeWidth=Math.trunc((StylePt(box,'width')+6)*4/3); "
            "ResizeHeight=Math.trunc((StylePt(box,'height')+6)*4/3);\r\n";
  if (&textbox == card.elements.Head()) {
    script += "\t\talert('Right clicking is to inform the system you did not know this answer/information BUT you "
              "have Right clicked on the Question/Prompt');\r\n";
  } else {
    script += "\t\tDrawingFunction=\"Resizing\"; NavigateTo('CommandThinketFINISHEDTESTINGRIGHTCLK" + n + "');\r\n";
  }
  script += "\t}\r\n}\r\n";
}

void AppendSignalconnect(const ElementList& elements, const CardIndex& index, const CardElement& connect,
                         std::string& script) {
  const std::string c = Number(connect.number);
  const std::string state = StateVariable(connect);
  script += "function Signalconnect" + c + "() {\r\n";
  script += "\tif (" + state + "==1) { " + state + "=2;";
  if (index.Textbox(connect.to)) script += " Signaltext" + Number(connect.to) + "(null,'click');";
  script += " }\r\n";
  script += "\telse if (" + state + "==0) { " + state + "=1; if (El('connect1_" + c + "')) El('connect1_" + c +
            "').style.visibility='visible';";
  if (IsUntested(connect, elements)) script += " Signalconnect" + c + "();";
  script += " }\r\n}\r\n";
}

void AppendStartStopDemo(bool presentation, std::string& script) {
  script += "function RightClickStartStopDemo(AskToConfirmTF) {\r\n";
  if (presentation) {
    script += "\tAutoWithinPresModeTF=!AutoWithinPresModeTF;\r\n";
  } else {
    script += "\tif (HelpCompleteModeTF) HelpCompleteModeTF=false;\r\n";
    script += "\telse if (!AskToConfirmTF || confirm('Please confirm you wish for Help completing this card (Clicking "
              "on the Auto button above will also complete the card automatically)')) HelpCompleteModeTF=true;\r\n";
  }
  script += "\ttAutoEvent=1000;\r\n}\r\n";
}

// The textboxes in the order the automatic run visits them: breadth-first
// from the card's first element along connects, each once.
std::vector<const CardElement*> VisitOrder(const ElementList& elements, const CardIndex& index) {
  std::vector<const CardElement*> order;
  const CardElement* first = elements.Head();
  if (!first || !first->IsText() || !HasScriptName(*first)) return order;
  std::set<std::int32_t> seen{first->number};
  std::deque<const CardElement*> waiting{first};
  while (!waiting.empty()) {
    const CardElement* textbox = waiting.front();
    waiting.pop_front();
    order.push_back(textbox);
    for (const CardElement* connect : index.ConnectsFrom(textbox->number)) {
      const CardElement* target = index.Textbox(connect->to);
      if (target && seen.insert(target->number).second) waiting.push_back(target);
    }
  }
  return order;
}

void AppendContinueDemo(const ElementList& elements, const CardIndex& index, bool presentation,
                        std::string& script) {
  script += "function ContinueDemo() {\r\n";
  script += "\ttAutoEvent+=(HelpCompleteModeTF ? 5 : 1);\r\n";
  std::int32_t wait = 0;  // the reading wait of the textbox visited before
  for (const CardElement* textbox : VisitOrder(elements, index)) {
    const std::string n = Number(textbox->number);
    const std::string state = StateVariable(*textbox);
    const std::string signal = "{ Signaltext" + n + "(null,'click'); tAutoEvent=0; }";
    script += "\tif (" + state + "==0) { if (tAutoEvent>=" + Number(wait) + ") " + signal + " return; }\r\n";
    script += "\tif (" + state + "==1) { if (tAutoEvent>=5) " + signal + " return; }\r\n";
    wait = ReadingWait(textbox->GetObjectSpecifics(elements, "text"), presentation);
  }
  script += "\tif (HelpCompleteModeTF || tAutoEvent>=" + Number(wait) + ") {\r\n";
  script += "\t\tNavigate('CommandThinketFINISHEDTESTINGMARKALLCORRECT'); AutoWithinPresModeTF=false; "
            "HelpCompleteModeTF=false;\r\n\t}\r\n}\r\n";
}

}  // namespace

bool HasScriptName(const CardElement& element) { return element.number >= 0; }

std::int32_t ReadingWait(std::string_view storedText, bool presentation) {
  if (!presentation) return 5;
  constexpr std::string_view kMarker = "**WaitTime";
  std::optional<std::int32_t> marked;
  std::size_t marker = storedText.find(kMarker);
  if (marker != std::string_view::npos) {
    std::size_t start = marker + kMarker.size();
    std::size_t close = storedText.find("**", start);
    if (close != std::string_view::npos && close - start <= 24) {
      marked = ParseInt(storedText.substr(start, close - start));
    }
  }
  std::int32_t wait = 0;
  if (marked) {
    wait = *marked;
  } else {
    // The plain text: tags (a TAB stands for their "<") and non-breaking spaces
    // removed. A tag goes from the first TAB to the first ">" while the TAB
    // comes first; the text before that TAB holds neither, so the search goes
    // on after the ">" and the text is read once however many tags it holds.
    std::string plain;
    plain.reserve(storedText.size());
    std::size_t from = 0;
    for (;;) {
      std::size_t closing = storedText.find('>', from);
      std::size_t opening = storedText.find('\t', from);
      if (closing == std::string_view::npos || opening == std::string_view::npos || opening > closing) break;
      plain.append(storedText, from, opening - from);
      from = closing + 1;
    }
    plain.append(storedText, from);
    if (plain.find('>') == std::string::npos) {
      ReplaceAll(plain, "&nbsp;", "");
      ReplaceAll(plain, "&nbsp", "");
    }
    wait = static_cast<std::int32_t>(plain.size() * 17 / 50);
  }
  if (wait >= 1 && wait <= 3) wait = 5;
  return wait;
}

std::string TestingScript(const Card& card, bool presentation) {
  const ElementList& elements = card.elements;
  const CardIndex index(elements);
  std::string script;
  for (const CardElement& element : elements) {
    if (HasScriptName(element)) script += "var " + StateVariable(element) + ";\r\n";
  }
  script += "var left;\r\n";
  script += "var TotalTextObjectCount;\r\n";
  for (const CardElement& element : elements) {
    if (element.IsText() && HasScriptName(element)) AppendSignaltext(card, index, element, presentation, script);
  }
  for (const CardElement& element : elements) {
    if (element.Kind() == ElementKind::Connect && HasScriptName(element)) {
      AppendSignalconnect(elements, index, element, script);
    }
  }
  AppendStartStopDemo(presentation, script);
  AppendContinueDemo(elements, index, presentation, script);
  return script;
}

}  // namespace lantern
