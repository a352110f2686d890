/*
 * Tests whether a card's textboxes can be reached from its first element and adds connects when
 * they cannot. CheckCardStructure first marks each textbox that a connect leads into. A single
 * unmarked one is moved to the front, and if the walk from there reaches everything no question is
 * asked; otherwise a remembered choice, a setting or the person decides how to join. The counting
 * and the walk share the `marked` flag, so the result of one must be read before the other runs.
 */
#include "shell/card_structure.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/card.h"
#include "document/element_kinds.h"
#include "document/filled_text.h"
#include "document/string_helpers.h"
#include "platform/ui.h"
#include "shell/settings.h"

namespace lantern {
namespace {

constexpr std::string_view kFirstPromptAltered =
    "First Prompt/Question Text Altered to \n\n'%s'\n\ndue to layout of connections";
constexpr std::string_view kAddConnectsQuestion =
    "WOULD YOU LIKE Quillstone TO ADD CONNECTS ?\nFirst Textbox='%s'\n\nTextboxes must be reachable following "
    "'Connecting arrows' from first text.\r\nThis is necessary for testing.";
constexpr std::string_view kAutoConnectingTitle = "AutoConnecting ...";
constexpr std::string_view kAutoConnectingText = "Automatically Connecting...\n\nOK to Continue";
constexpr std::string_view kJoinDialogTitle = "THERE ARE UNCONNECTED TEXTBOXES ON THIS CARD.";
constexpr std::string_view kJoinChoices =
    "\n\nYes: SEQUENTIALLY CONNECT TEXTBOXES\nNo: ADD RADIAL CONNECTS FROM FIRST TEXTBOX\nCancel:     **  CANCEL "
    "AUTOCONNECT  **\nI WILL ADD THE CONNECTS MYSELF";
constexpr std::string_view kAlwaysQuestion = "Always do this action";

std::string PlainOf(const CardElement* element) {
  if (element == nullptr || !element->IsText()) return {};
  return PlainText(static_cast<const TextElement*>(element)->text);
}

// The first textbox and its number: the head of the list when it is one.
CardElement* FirstTextbox(Card& card) {
  // Null also when the list starts with something other than a textbox, in which case there is
  // nothing to join from.
  CardElement* head = card.elements.Head();
  return head != nullptr && head->IsText() ? head : nullptr;
}

// Adds a connect from `from` to `to` with the next free number (above every
// number on the card and every number in `reserved`).
void AddConnect(Card& card, std::int32_t from, std::int32_t to, const Settings& settings,
                const std::string& width, std::int32_t reservedAbove) {
  // If the next free number is 8 but a connect taken off carries 9, `reservedAbove` is 10 and the
  // new connect gets 10.
  const std::int32_t number = std::max(card.NextElementNumber(), reservedAbove);
  card.elements.Append(std::make_unique<ConnectElement>(number, from, to, settings.DefaultConnectColor, width));
}

}  // namespace

// Besides answering, this sets the marks that the joining reads: the calls further down ignore the
// result and use `marked`.
bool EveryTextboxReachable(Card& card) {
  CardElement* first = card.elements.Head();
  if (first == nullptr) return true;
  MarkSubtree(*first, card.elements);
  for (const CardElement& element : card.elements) {
    if (element.IsText() && !element.marked) return false;
  }
  return true;
}

JoinAnswer AskJoinWithMessages(std::string_view question) {
  // Starts as Cancel without "always", so any answer but Yes or No returns at once and skips the
  // second question.
  JoinAnswer answer;
  switch (ShowMessage(std::string(question) + std::string(kJoinChoices), kJoinDialogTitle, Buttons::YesNoCancel,
                      Icon::Question)) {
    case Answer::Yes: answer.choice = JoinChoice::Sequential; break;
    case Answer::No: answer.choice = JoinChoice::Radial; break;
    default: return answer;
  }
  answer.always = ShowMessage(std::string(kAlwaysQuestion) + "?", kJoinDialogTitle, Buttons::YesNo) == Answer::Yes;
  return answer;
}

bool CheckCardStructure(Card& card, StructureCheck& check) {
  if (card.elements.Size() < 2) return true;
  // Marks left by an earlier walk would make textboxes look as if a connect led into them.
  for (CardElement& element : card.elements) element.marked = false;
  for (CardElement& element : card.elements) {
    if (element.Kind() == ElementKind::Connect) {
      CardElement* target = FindTextbox(card.elements, element.to);
      if (target == nullptr) return false;
      target->marked = true;
    }
  }
  CardElement* unreached = nullptr;  // R: the first textbox no connect leads into
  int count = 0;
  for (CardElement& element : card.elements) {
    if (element.IsText() && !element.marked) {
      if (unreached == nullptr) unreached = &element;
      ++count;
    }
  }
  // A to B to C gives 1, only A being unmarked. A to B and back gives 0, and the walk decides.
  // With 2 or more no single first textbox can reach them all, so joining is needed.
  if (count <= 1) {
    if (count == 1 && unreached != card.elements.Head()) {
      // Connects name textboxes by number, so a new place in the list does not break them.
      card.elements.MoveToFront(unreached);
      card.changedMark = 1;
      ShowMessage(Filled(kFirstPromptAltered, {PlainOf(unreached)}), "Info", Buttons::Ok, Icon::Information);
      if (check.redraw) check.redraw();
    }
    // One starting point is not enough: A beside a separate loop of B and C also counts 1, yet A
    // reaches neither.
    if (EveryTextboxReachable(card)) return true;
  }
  if (FirstTextbox(card) == nullptr) return false;  // nothing to join from

  std::string firstText = PlainOf(card.elements.Head()).substr(0, 50) + "...";
  const std::string question = Filled(kAddConnectsQuestion, {firstText});
  std::optional<JoinChoice> choice = check.remembered;
  // Refusing clears only the local choice, so the loop asks afresh while the remembered one stays
  // for later cards.
  if (choice && !check.settings.InvisibleConnectsStandardTF &&
      ShowMessage(kAutoConnectingText, kAutoConnectingTitle, Buttons::OkCancel) != Answer::Ok) {
    choice.reset();  // for this command only
  }

  std::string width = std::to_string(check.settings.DefaultConnectWidth);
  std::vector<std::unique_ptr<CardElement>> takenOff;  // invisible connects, put back at the end
  bool radial = false;
  for (;;) {
    if (check.settings.InvisibleConnectsStandardTF) {
      width = "0";
      for (CardElement* element = card.elements.Head(); element != nullptr;) {
        // Fetched before the unlinking, which takes the element out of the list. From then on
        // `takenOff` owns it.
        CardElement* next = ElementList::NextOf(element);
        if (element->Kind() == ElementKind::Connect &&
            static_cast<ConnectElement*>(element)->lineWidth == "0") {
          takenOff.push_back(card.elements.Unlink(element));
        }
        element = next;
      }
      radial = true;
      break;
    }
    if (!choice) {
      JoinAnswer answer = check.askJoin ? check.askJoin(question) : AskJoinWithMessages(question);
      choice = answer.choice;
      if (answer.always && answer.choice != JoinChoice::Cancel) check.remembered = answer.choice;
    }
    // Goes round once more, and the branch for invisible connects then does the joining and leaves
    // the loop.
    if (*choice == JoinChoice::InvisibleFromNowOn) {
      check.settings.InvisibleConnectsStandardTF = true;
      continue;
    }
    if (*choice == JoinChoice::Radial) {
      radial = true;
      break;
    }
    if (*choice == JoinChoice::Sequential) break;
    if (check.redraw) check.redraw();
    // Nothing is lost on this return: the branch that fills `takenOff` always leaves the loop by
    // its break.
    return false;
  }

  // New connects take numbers above those of the connects taken off.
  std::int32_t reservedAbove = 0;
  for (const auto& connect : takenOff) reservedAbove = std::max(reservedAbove, connect->number + 1);
  std::vector<std::int32_t> added;
  const std::int32_t firstNumber = card.elements.Head()->number;
  if (radial) {
    // One pass reaches everything: every unreached textbox gets a connect
    // from the first.
    EveryTextboxReachable(card);
    // The numbers are gathered first, because appending connects during the walk would lengthen
    // the list being walked.
    std::vector<std::int32_t> unreachedBoxes;
    for (const CardElement& element : card.elements) {
      if (element.IsText() && !element.marked) unreachedBoxes.push_back(element.number);
    }
    for (std::int32_t to : unreachedBoxes) {
      AddConnect(card, firstNumber, to, check.settings, width, reservedAbove);
      added.push_back(card.elements.Last()->number);
    }
  } else {
    EveryTextboxReachable(card);
    // Becomes the last reached textbox in card order, and the unreached ones are chained on from
    // there. With textboxes 0 to 3 and a connect from 0 to 1, the anchor is 1 and the new connects
    // are 1 to 2 and 2 to 3.
    std::int32_t anchor = firstNumber;
    std::vector<std::int32_t> unreachedBoxes;
    for (const CardElement& element : card.elements) {
      if (!element.IsText()) continue;
      if (element.marked) {
        anchor = element.number;
      }
    }
    for (const CardElement& element : card.elements) {
      if (element.IsText() && !element.marked) unreachedBoxes.push_back(element.number);
    }
    for (std::int32_t to : unreachedBoxes) {
      AddConnect(card, anchor, to, check.settings, width, reservedAbove);
      anchor = to;
    }
  }

  // Put back what was taken off, keeping its number (its progress is under
  // it); a connect just added between the same textboxes gives way to it.
  for (auto& connect : takenOff) {
    for (std::int32_t number : added) {
      CardElement* fresh = FindElement(card.elements, number);
      // The null test is needed because `added` still lists connects removed for an earlier entry.
      // Dropping the new one costs no reachability, as the old one joins the same two textboxes.
      if (fresh != nullptr && fresh->from == connect->from && fresh->to == connect->to) {
        card.elements.Remove(fresh);
        break;
      }
    }
    card.elements.Append(std::move(connect));
  }
  card.changedMark = 1;
  return true;
}

}  // namespace lantern
