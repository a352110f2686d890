/*
 * Joins the gatherer's page to the card. The page sends commands as addresses it asks to load;
 * Navigate passes them to Run or PageCommand, and results go back as element HTML, titles and
 * clicks on page elements. Pasting takes two steps: a click starts it, and the text enters the
 * card only when a PASTED or DIRECTTYPE command arrives. The card holds the state and the page is
 * redrawn from it. AddCard writes the card to the hand-off file, announces it on the bus and only
 * then starts a new one.
 */
#include "gatherer/gatherer_window.h"

#include "document/element_fragments.h"
#include "document/filled_text.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "gatherer/float_file.h"
#include "platform/browser_page.h"
#include "platform/clock.h"
#include "platform/instance_bus.h"
#include "platform/ui.h"

namespace lantern {
namespace {

constexpr std::string_view kTitle = "Quillstone 'Gatherer' --- Gathering Data for Chapter '%s'";
constexpr std::string_view kNoSerial = "No Textbox yet exists after this one to paste to.\r\n";
constexpr std::string_view kNoParent = "Failed to find parent Textbox";
constexpr std::string_view kNoNextAfterParent = "Failed to find next Textbox after parent found";
constexpr std::string_view kFirstHasNoParent =
    "Use 'Parallel' paste when you wish to have another textbox attached from the Parent of the textbox you are "
    "presently focussed on. \r\n\r\nYou are focussed on the first textbox, and as such this has no parent.";
constexpr std::string_view kUnableToProcess = "unable to process '%s'";
constexpr std::string_view kFillExplanation =
    "Easy \"Fill in the Blank\" production.\r\n\r\nSelect some text in the text area, and then click to have it "
    "removed, \r\nreplaced with    '..........'    and put into a Textbox below this one";
constexpr std::string_view kUnableToSave = "Unable to save Card!! Data will be lost";
constexpr std::string_view kHelp =
    "This Quillstone 'Gatherer' Tool is designed to be used to efficiently capture data from the web and other "
    "programs.\r\n\r\nYou are advised to use the tool in the following way....\t\r\n"
    "1. Open the material you are studying (a web page, a document) beside this window.\r\n"
    "2. Select a question or heading there and copy it with Ctrl-C.\r\n"
    "3. Press 'PASTE' (or Ctrl-V in the text area, or type): the text becomes the textbox in focus.\r\n"
    "4. Copy the answer, then press 'Serial' to paste it into the textbox after this one, or 'Parallel' to paste "
    "it beside this one, under the same parent.\r\n"
    "5. Press 'ADD CARD': the card is added to the chapter in Lantern.";
constexpr std::string_view kChooseTitle = "Select a Quillstone Chapter to Gather new notes for.";
constexpr std::string_view kPasteArea = "PasteDiv";

// The chapter's name as the title shows it: the file name without its ending.
std::string ChapterName(const std::string& path) {
  // Without a slash the search gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  // "/notes/Biology.tkb" gives "Biology".
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (EndsWithNoCase(name, ".tkb")) name.resize(name.size() - 4);
  return name;
}

// The preview draws a point as 0.6 pixels.
constexpr double kScale = 0.6;
// Fractions are cut off: 200 points become 120 pixels, and 54 points become 32.
int Px(std::int32_t points) { return static_cast<int>(points * kScale); }

}  // namespace

std::string GathererCardHtml(const GathererCard& card) {
  // Lines and buttons are collected apart because the lines belong inside the svg element, while
  // the buttons follow it.
  std::string lines;
  std::string boxes;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  for (const GatheredElement& e : card.Elements()) {
    if (e.kind == 'T') {
      // Positions are in tens of points and sizes in points, so positions are multiplied before
      // the two are added. A child in the second column has left 27, which is 270 points or 162
      // pixels.
      const std::int32_t x = e.left * 10;
      const std::int32_t y = e.top * 10;
      right = std::max(right, x + e.width);
      bottom = std::max(bottom, y + e.height);
      const bool current = e.number == card.Current();
      // The stored text is reduced to plain text and escaped, so markup in a note does not become
      // elements of the preview button.
      boxes += "<button type=\"button\" class=\"gbox" + std::string(current ? " current" : "") +
               std::string(e.text.empty() ? " empty" : "") + "\" id=\"text" + std::to_string(e.number) +
               "\" data-number=\"" + std::to_string(e.number) + "\" aria-pressed=\"" + (current ? "true" : "false") +
               "\" style=\"left:" + std::to_string(Px(x)) + "px;top:" + std::to_string(Px(y)) +
               "px;width:" + std::to_string(Px(e.width)) + "px;height:" + std::to_string(Px(e.height)) + "px\">" +
               EscapeAttribute(PlainText(e.text)) + "</button>";
      continue;
    }
    const GatheredElement* from = card.Textbox(e.from);
    const GatheredElement* to = card.Textbox(e.to);
    if (from == nullptr || to == nullptr) continue;
    // The line runs from the middle of the parent's right edge to the middle of the child's left
    // edge.
    lines += "<line id=\"line" + std::to_string(e.number) + "\" x1=\"" +
             std::to_string(Px(from->left * 10 + from->width)) + "\" y1=\"" +
             std::to_string(Px(from->top * 10 + from->height / 2)) + "\" x2=\"" + std::to_string(Px(to->left * 10)) +
             "\" y2=\"" + std::to_string(Px(to->top * 10 + to->height / 2)) + "\"/>";
  }
  return "<svg class=\"glines\" aria-hidden=\"true\" width=\"" + std::to_string(Px(right) + 10) + "\" height=\"" +
         std::to_string(Px(bottom) + 10) + "\">" + lines + "</svg>" + boxes;
}

GathererWindow::GathererWindow(std::string home, BrowserPage& page, InstanceBus& bus)
    : home_(std::move(home)), page_(page), bus_(bus) {}

void GathererWindow::SetChapter(std::string_view path) {
  // Removes blanks and quotes around the path in any mixture, so a path handed over in quotes
  // works like a bare one.
  auto trim = [](std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  };
  trim(path);
  chapter_ = std::string(path);
  page_.SetTitle(Title());
}

std::string GathererWindow::Title() const { return Filled(kTitle, {ChapterName(chapter_)}); }

bool GathererWindow::Navigate(std::string_view url) {
  // The prefix may stand anywhere in the address; what comes before it is ignored and what follows
  // is the command.
  const std::size_t at = url.find(kGathererPrefix);
  if (at == std::string_view::npos) {
    // Only the program's own pages may be loaded (a reload); the page never leaves them.
    const std::string own = page_.OwnAddress();
    // The test for empty is needed because every address starts with an empty string, so without
    // it an unknown own address would let any page load.
    return !own.empty() && url.starts_with(own);
  }
  std::string_view command = url.substr(at + kGathererPrefix.size());
  // "RUNPASTE" reaches Run as "PASTE". Run wants the exact word and answers false for others,
  // which brings up the message here; PageCommand matches beginnings and shows its own message.
  if (command.starts_with("RUN")) {
    if (!Run(command.substr(3))) ShowMessage(Filled(kUnableToProcess, {command}));
  } else {
    PageCommand(command);
  }
  // A command is never a page to load, so the answer is false whether or not it was understood.
  return false;
}

bool GathererWindow::Run(std::string_view word) {
  if (word == "PASTE") {
    Paste();
  } else if (word == "FILLBLANK") {
    // The card is not changed yet: the selection comes later, with READFILLERFORBLANKFROMTITLE.
    RollUp(false);
    page_.ClickElement("clickablediv2");
  } else if (word == "SERIAL") {
    Serial();
  } else if (word == "PARALLEL") {
    Parallel();
  } else if (word == "DELETE") {
    card_.DeleteCurrent();
    ShowTextAndCard();
  } else if (word == "ADDCARD") {
    AddCard();
  } else if (word == "OPENCHAPTER") {
    OpenChapter();
  } else if (word == "HELP") {
    ShowMessage(kHelp, "Help Information");
  } else if (word == "ROLLUP") {
    RollUp(!rolledUp_);
  } else if (word == "EXIT") {
    if (onExit) onExit();
  } else {
    return false;
  }
  return true;
}

void GathererWindow::PageCommand(std::string_view command) {
  if (command.starts_with("CLICKTEXT")) {
    const std::string_view digits = command.substr(9);
    // Fewer than 10 digits means at most 999999999, which fits in 32 bits, so ParseInt sees only
    // plain digits in range. A number that is no textbox of the card is ignored without a message.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos && digits.size() < 10 &&
        card_.SetCurrent(ParseInt(digits))) {
      ShowTextAndCard();
    }
  } else if (command.starts_with("PASTED")) {
    TakeText(true);
  } else if (command.starts_with("DIRECTTYPE")) {
    TakeText(false);
  } else if (command.starts_with("READFILLERFORBLANKFROMTITLE")) {
    // The page's title carries the selection here, so it must be read before the window's own
    // title is put back over it.
    std::string selection = page_.Title();
    page_.SetTitle(Title());
    FillInBlank(std::move(selection));
  } else {
    ShowMessage(Filled(kUnableToProcess, {command}));
  }
}

void GathererWindow::PageLoaded() {
  page_.SetTitle(Title());
  ShowTextAndCard();
  // After a load the page has to be brought back to the state kept here. RollUp would do nothing,
  // as rolledUp_ already has the wanted value, so the element is clicked directly.
  page_.ClickElement(rolledUp_ ? "rollup" : "unroll");
}

void GathererWindow::Paste() {
  RollUp(false);
  page_.ClickElement("clickablediv");
}

// The text area's content becomes the current textbox's text, cleaned; a
// paste that the cleaning changed is shown as it was kept.
void GathererWindow::TakeText(bool pasted) {
  std::optional<std::string> html = page_.ElementHtml(kPasteArea, false);
  // Without the paste area there is nothing to take, and the card keeps its text.
  if (!html) return;
  std::string cleaned = *html;
  const bool changed = CleanGatheredHtml(cleaned);
  card_.SetCurrentText(ToStoredHtml(cleaned));
  // Typed text is not written back even when cleaning changed it, so the area is not replaced
  // under the cursor. The card gets the cleaned text either way.
  if (pasted && changed) page_.SetElementHtml(kPasteArea, cleaned, false);
  DrawCard();
}

void GathererWindow::Serial() {
  RollUp(false);
  if (card_.Serial() != GathererCard::Move::Done) {
    ShowMessage(kNoSerial, "Problem");
    return;
  }
  // The move comes before the click, so the paste that follows goes into the new current textbox
  // and not the one just left.
  ShowTextAndCard();
  page_.ClickElement("clickablediv");
}

void GathererWindow::Parallel() {
  RollUp(false);
  // The current textbox changes only on Done. The other results leave the card as it was, so they
  // need a message but no redraw.
  switch (card_.Parallel()) {
    case GathererCard::Move::Done:
      ShowTextAndCard();
      page_.ClickElement("clickablediv");
      return;
    case GathererCard::Move::FirstTextbox: ShowMessage(kFirstHasNoParent, "Problem - No Parent"); return;
    case GathererCard::Move::NoParent: ShowMessage(kNoParent, "Problem"); return;
    default: ShowMessage(kNoNextAfterParent, "Problem"); return;
  }
}

void GathererWindow::FillInBlank(std::string selection) {
  // The page sends the selection as plain text.
  if (selection.empty()) {
    ShowMessage(kFillExplanation, "Explanation of Function");
    return;
  }
  // A selection that the current textbox does not hold changes nothing, so there is nothing to
  // redraw.
  if (!card_.FillInBlank(selection)) return;
  ShowTextAndCard();
}

void GathererWindow::AddCard() {
  if (chapter_.empty()) {
    OpenChapter();
    // The choice was cancelled; the card stays as it is and can be added later.
    if (chapter_.empty()) return;
  }
  const std::string block =
      card_.HandOffBlock(chapter_, static_cast<std::uint32_t>(TheClock().Now()));
  // A card with no filled textbox gives an empty block, so nothing is written or announced and no
  // new card is started.
  if (block.empty()) return;
  // A failed append returns before Clear, so the card is still in the window.
  if (!AppendFloatBlock(home_ + std::string(kFloatFileName), block)) {
    ShowMessage(kUnableToSave, "Problem");
    return;
  }
  // Sent only after the append has succeeded, so whoever receives it can find the block in the
  // file.
  bus_.Broadcast(kAddFloatCardMessage);
  card_.Clear();
  ShowTextAndCard();
  if (!rolledUp_) RollUp(true);
}

void GathererWindow::OpenChapter() {
  // Starts in the folder of the present chapter: "/notes/Biology.tkb" gives "/notes/", with the
  // slash kept. With no chapter yet it starts in the home.
  std::string folder = chapter_.empty() ? home_ : chapter_.substr(0, chapter_.find_last_of('/') + 1);
  std::optional<std::string> chosen =
      TheUi().ChooseOpenFile(kChooseTitle, folder, {FileFilter{"Quillstone Chapter Files (*.tkb)", {".tkb"}}});
  if (!chosen || chosen->empty()) return;
  std::string path = *chosen;
  // A name chosen without the ending gets it, so "Biology" becomes "Biology.tkb"; ".TKB" is
  // accepted as it stands.
  if (!EndsWithNoCase(path, ".tkb")) path += ".tkb";
  SetChapter(path);
}

void GathererWindow::ShowCurrentText() {
  const GatheredElement* box = card_.Textbox(card_.Current());
  // Turns the stored form back into HTML, the reverse of what TakeText does on the way in. With no
  // current textbox the area is emptied.
  page_.SetElementHtml(kPasteArea, box != nullptr ? FromStoredHtml(box->text) : std::string(), false);
}

void GathererWindow::ShowTextAndCard() {
  ShowCurrentText();
  DrawCard();
}

void GathererWindow::DrawCard() { page_.SetElementHtml("cardarea", GathererCardHtml(card_), false); }

void GathererWindow::RollUp(bool up) {
  // Callers may ask for a state without checking the present one; the page is clicked only on a
  // real change, which keeps rolledUp_ and the page in step.
  if (up == rolledUp_) return;
  rolledUp_ = up;
  page_.ClickElement(up ? "rollup" : "unroll");
}

}  // namespace lantern
