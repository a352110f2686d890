// The card structure check: every element of a card must be reachable from
// its first textbox by following connects, which is what testing a card
// needs. The check repairs what it can with the person's agreement: it makes
// the only textbox that no connect leads into the first one, or adds connects
// (from each unreachable textbox's predecessor in card order, or all from the
// first textbox), visible or invisible as the settings say.
//
// Reachability is judged by textboxes: a decoration whose owner is gone can
// never be reached and must not keep the joining going. Joining always ends:
// one pass of radial joining reaches every textbox. Connects that were taken
// off for the joining (invisible ones) are put back afterwards with their own
// numbers; a connect the joining added between the same two textboxes is
// dropped, and new connects never take a number one of them carries.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lantern {

class Card;
struct Settings;

enum class JoinChoice { Cancel = 0, Sequential = 1, Radial = 2, InvisibleFromNowOn = 4 };

// The answer of the unconnected-textboxes dialog.
struct JoinAnswer {
  JoinChoice choice = JoinChoice::Cancel;
  bool always = false;  // "Always do this action": remember the choice for the rest of the run
};

struct StructureCheck {
  Settings& settings;
  // The choice remembered with "Always do this action" for the rest of the run.
  std::optional<JoinChoice>& remembered;
  // The unconnected-textboxes dialog, given the question text. Without one
  // the check asks through the Ui (AskJoinWithMessages).
  std::function<JoinAnswer(std::string_view question)> askJoin;
  // Draws the card again (not as a new card).
  std::function<void()> redraw;
};

// True when every element of the card can be reached from its first textbox,
// after the repairs the person agreed to; false when a connect leads to a
// textbox that does not exist (no message) or when the person cancels.
bool CheckCardStructure(Card& card, StructureCheck& check);

// The dialog through the Ui's message boxes: the choice (Yes sequential, No
// radial, Cancel cancel), then whether to always do it.
JoinAnswer AskJoinWithMessages(std::string_view question);

// Whether every textbox of the card is reached from its first element
// (marks are left as the walk set them).
bool EveryTextboxReachable(Card& card);

}  // namespace lantern
