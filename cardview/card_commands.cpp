// The command table, the shared helpers, and the commands of on-screen
// editing, adding textboxes and connects, and undo and redo.
#include "cardview/card_commands.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>

#include "cardview/command_args.h"
#include "cardview/command_queue.h"
#include "cardview/command_url.h"
#include "cardview/history.h"
#include "cardview/title_message.h"
#include "cardview/view_ctrl.h"
#include "document/card.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace lantern {

using namespace command_args;

// Carries out the text commands that a card page sends. Run cuts the prefix, looks up the word in
// Table and hands the rest to its handler. A typical handler saves the text typed in the page,
// changes the card, takes a Snapshot of the new state, sets the edited textbox and study mode, and
// then answers with a fast message or a rewritten page. That order matters, because a rewritten
// page is made from those fields. Follow-up commands go through the queue. The context holds bare
// pointers, so what is passed here must outlive it.
CardCommandContext CommandContextFor(Chapter& chapter, Card& card, ViewCtrl& view, CommandQueue& queue,
                                     undo::History& history, CardCommandHost& host) {
  CardCommandContext context;
  context.chapter = &chapter;
  context.card = &card;
  context.openChapters = {&chapter};
  context.view = &view;
  context.queue = &queue;
  context.history = &history;
  context.host = &host;
  return context;
}

// Goes through ToStoredHtml like text read from the page, so new and saved boxes hold the same
// form. IsPlaceholder later finds the phrase inside the markup.
std::string DataPlaceholder() {
  return ToStoredHtml("<FONT size=\"3\">" + std::string(kDataPlaceholderText) + "</FONT>");
}

// Built and sorted once, on the first call. The sort matters because words carry no end mark: were
// ONSCREENCHANGESUBJECT tried first, ONSCREENCHANGESUBJECTANDADDCONNECT would match it with
// ANDADDCONNECT as its arguments, and ALT would catch ALTERBACKGROUNDCOLOR. Where several words
// share a handler, it can tell them apart by the word it is passed.
const std::vector<CardCommands::Word>& CardCommands::Table() {
  static const std::vector<Word> table = [] {
    using C = CardCommands;
    std::vector<Word> words = {
        {"STARTNEWCHAPTER", &C::WindowCommand},
        {"OPENFIRSTTIMEUSER", &C::NotAvailable},
        {"CLICKEDSCROLL", &C::Nothing},
        {"SELECTCOMMAND", &C::SelectCommand},
        {"NEWSHAPESIZE", &C::NewShapeSize},
        {"FINISHGIVINGFEEDBACKFUNCTION", &C::NotAvailable},
        {"FINISHONSCREENEDIT", &C::FinishOnscreenEdit},
        {"REDRAW", &C::RedrawCommand},
        {"ONSCREENNEWSUBJECTTEXTBOX", &C::NewSubjectTextbox},
        {"MULTICONNECTRIGHTCLICK", &C::MultiConnectClick},
        {"MULTICONNECTLEFTCLICK", &C::MultiConnectClick},
        {"DOUBLECLICKCONNECT", &C::DoubleClickConnect},
        {"QUICKADDCONNECT", &C::QuickAddConnect},
        {"RETURNUPDATE", &C::ReturnUpdate},
        {"RETURNFUNCTION", &C::ReturnFunction},
        {"ONSCREENCHANGESUBJECT", &C::ChangeSubject},
        {"ONSCREENCHANGESUBJECTANDADDCONNECT", &C::ChangeSubject},
        {"NEWCARD", &C::WindowCommand},
        {"JOINLASTTEXTTONEWTEXTTOGGLE", &C::JoinToggle},
        {"JUMPNEWCARD", &C::WindowCommand},
        {"REASSOCIATEELEMENT", &C::Reassociate},
        {"RESIZING", &C::Resizing},
        {"STARTONSCREENEDITTEXT", &C::StartEditText},
        {"ADDLINK", &C::AddLink},
        {"ADDSOUND", &C::AddSound},
        {"SEARCH", &C::NotAvailable},
        {"STARTINGADDGRAPHIC", &C::StartAddGraphic},
        {"FINISHEDADDGRAPHIC", &C::FinishAddGraphic},
        {"FINISHEDCIRCLE", &C::FinishShape},
        {"FINISHEDRECT", &C::FinishShape},
        {"FINISHEDPOLYLINE", &C::FinishPolyline},
        {"ADDLABEL", &C::AddLabel},
        {"ADDIMAGE", &C::AddImage},
        {"UNDO", &C::UndoCommand},
        {"REDO", &C::RedoCommand},
        {"SMARTSPLIT", &C::NotAvailable},
        {"MARKPASTEDNOTCHECKED", &C::MarkPasted},
        {"DCFINISHTESTING", &C::NotAvailable},
        {"EXTPLAY", &C::ExternalPlay},
        {"EXTSTOP", &C::ExternalPlay},
        {"FOCALORGANISE", &C::FocalOrganise},
        {"ALT", &C::AltMove},
        {"JTB", &C::JumpTextbox},
        {"MOVEALLIMAGESRELATIVETOTEXTELEMENT", &C::MoveAllImages},
        {"MOVESELECTION", &C::MoveSelection},
        {"MOVEELEMENT", &C::MoveElement},
        {"MOVEELEMENTDRAGGED", &C::MoveElementDragged},
        {"RESIZEIMAGE", &C::ResizeImage},
        {"ALTERWEIGHTINGOFENTIRECARD", &C::CardWeighting},
        {"ALTERBACKGROUNDCOLOR", &C::BackgroundColour},
        {"EDITMCQ", &C::NotAvailable},
        {"PRINT", &C::Print},
        {"TOGGLEALLCONNECTVISIBILITY", &C::ConnectVisibility},
        {"TOGGLEMOVERELATIVE", &C::MoveRelativeToggle},
        {"EDITPRIORCONNECT", &C::PriorConnects},
        {"EDITELEMENT", &C::EditElement},
        {"SINGLEADDELEMENT", &C::AddElement},
        {"ADDELEMENT", &C::AddElement},
        {"ADDCONNECT", &C::AddConnect},
        {"NAVIGATE", &C::NavigateMessage},
        {"FINISHEDTESTINGMARKALLCORRECT", &C::MarkAllCorrect},
        {"FINISHEDTESTINGRIGHTCLK", &C::TestingRightClick},
        {"ADDARROW", &C::AddArrow},
        {"TOGGLEDETAILSTUDYPROGRESSVIEW", &C::NotAvailable},
        {"FILL", &C::Fill},
        {"PUTBEHIND", &C::PutBehind},
        {"RTCLICKEDSTRUCTURETEXT", &C::NotAvailable},
        {"DELETEELEMENT", &C::DeleteElement},
        {"DELETEELEMENTALL", &C::DeleteElement},
        {"SLOWSIGNALDROPHASOCCURRED", &C::NotAvailable},
        {"SIMPLEPASTE", &C::NotAvailable},
        {"CUTELEMENT", &C::NotAvailable},
        {"COPYELEMENT", &C::NotAvailable},
        {"DESTROYKNOWLEDGETREEDLG", &C::NotAvailable},
        {"LINKNAV", &C::LinkNavigate},
        {"KNOWLEDGETREENAV", &C::NotAvailable},
    };
    // Longest first: a word that begins another word is tried after it.
    std::stable_sort(words.begin(), words.end(),
                     [](const Word& a, const Word& b) { return a.text.size() > b.text.size(); });
    return words;
  }();
  return table;
}

const std::vector<std::string_view>& CommandWords() {
  static const std::vector<std::string_view> words = [] {
    std::vector<std::string_view> list;
    for (const CardCommands::Word& word : CardCommands::Table()) list.push_back(word.text);
    return list;
  }();
  return words;
}

// Case counts, and nothing parts the word from its arguments: ADDELEMENTtext37*20* gives
// ADDELEMENT and text37*20*. With no match the result is empty and arguments gets the whole
// command. arguments may be null.
std::string_view MatchCommandWord(std::string_view command, std::string_view* arguments) {
  for (const CardCommands::Word& word : CardCommands::Table()) {
    if (command.starts_with(word.text)) {
      if (arguments) *arguments = command.substr(word.text.size());
      return word.text;
    }
  }
  if (arguments) *arguments = command;
  return {};
}

// Steps the width by one point towards the wanted text width, so measure must grow with the width.
// With ShapeTextWidth of a plain box, a start of 100 and 100 pixels wanted, the widths 100, 99,
// 98, 97 and 96 measure 106, 105, 104, 102 and 101 pixels; a gap of 1 is near enough and 96 is
// returned. If the step limit ends the search first, best holds the closest width seen.
std::int32_t SearchShapeWidth(std::int32_t width, std::int32_t textWidthPx,
                              const std::function<std::int32_t(std::int32_t)>& measure) {
  std::int32_t best = width;
  long long bestGap = std::numeric_limits<long long>::max();
  int direction = 0;
  for (int step = 0; step < kSizeSearchSteps; ++step) {
    const long long gap = static_cast<long long>(measure(width)) - textWidthPx;
    if (gap * gap < bestGap) {
      bestGap = gap * gap;
      best = width;
    }
    if (gap * gap < 2) break;
    const int next = gap < 0 ? 1 : -1;
    if (direction != 0 && next != direction) break;  // passed the match: keep the closer side
    direction = next;
    if (width + next <= 0 || width + next > kFarOff) break;
    width += next;
  }
  return best;
}

// ---------------------------------------------------------------- running

bool CardCommands::RunQueued() {
  // False means nothing was taken; true says a command was taken, even if it was then refused, so
  // a caller can loop until the queue is empty.
  if (!c_.queue) return false;
  std::optional<std::string> command = c_.queue->TakeCardCommand();
  if (!command) return false;
  Run(*command);
  return true;
}

void CardCommands::Run(std::string_view command) {
  // Comes first so that the text typed into the textbox left last is on the card before this
  // command changes or redraws it.
  FinishPendingRead();
  if (command.starts_with(kCardCommandPrefix)) command.remove_prefix(kCardCommandPrefix.size());
  std::string_view args;
  const std::string_view word = MatchCommandWord(command, &args);
  if (word.empty()) {
    ShowMessage("unknown command ..." + std::string(command.substr(0, 200)));
    return;
  }
  // MatchCommandWord gives back the text alone, so the entry is found again by it. A second entry
  // with the same text would never run.
  for (const Word& entry : Table()) {
    if (entry.text == word) {
      (this->*entry.handler)(word, args);
      return;
    }
  }
}

// ---------------------------------------------------------------- helpers

CardElement* CardCommands::ElementArg(std::string_view word, std::string_view text) {
  if (!c_.card) {
    Refuse(word, "no card is shown", text);
    return nullptr;
  }
  std::optional<std::int32_t> number = Number(text);
  if (!number) {
    Refuse(word, "not an element number", text);
    return nullptr;
  }
  CardElement* element = c_.card->FindElement(*number);
  if (!element) Refuse(word, "no such element", text);
  return element;
}

TextElement* CardCommands::TextboxArg(std::string_view word, std::string_view text) {
  CardElement* element = ElementArg(word, text);
  if (element && !element->IsText()) {
    Refuse(word, "not a textbox", text);
    return nullptr;
  }
  return static_cast<TextElement*>(element);
}

// Adds the prefix that Run takes off. Without a queue the command is dropped.
void CardCommands::Queue(std::string_view command) {
  if (c_.queue) c_.queue->Append(std::string(kCardCommandPrefix) + std::string(command));
}

// Called after a change: an entry holds the new state, and undo goes back to the entry before it.
void CardCommands::Snapshot() {
  if (c_.history && c_.card) c_.history->Snapshot(c_.chapter, *c_.card);
}

// fastMessageExtra goes out with one message and is then cleared. If there is no view, or the view
// does not take the message, Refresh writes the page anew, so callers must have changed the card,
// editedTextbox and studyMode before they call.
void CardCommands::SendFast(const std::string& message) {
  std::string text = message;
  text += c_.fastMessageExtra;
  c_.fastMessageExtra.clear();
  c_.fastMessageSent = c_.view && c_.view->SendFastMessage(kFastMessageElement, text);
  if (!c_.fastMessageSent) Refresh();
}

void CardCommands::AppendConnectsOf(std::string& message, std::int32_t textbox) {
  for (CardElement& element : c_.card->elements) {
    if (element.Kind() != ElementKind::Connect || (element.from != textbox && element.to != textbox)) continue;
    std::string update;
    if (!element.AppendPositionUpdate(c_.card->elements, update)) continue;
    message += "<E>connect" + std::to_string(element.number) + "</E>" + update;
  }
}

void CardCommands::AfterWrite(const PageWriteResult& result) {
  if (result.removedElements == 0) return;
  // The writer took elements whose fragment failed off the card (the person
  // agreed); what they left detached went with them.
  if (c_.chapter) c_.chapter->modified = true;
  Snapshot();
  Log("card page: " + std::to_string(result.removedElements) + " elements removed after their fragment failed");
}

void CardCommands::WriteCurrent(PagePurpose purpose, std::string argument) {
  // Comes before the page is replaced, as the pending text is still held by the old one.
  FinishPendingRead();
  if (!c_.host || !c_.card) return;
  CardPageRequest request;
  request.studyMode = c_.studyMode;
  request.view = c_.view;
  request.purpose = purpose;
  request.argument = std::move(argument);
  request.multiConnect = c_.multiConnect;
  request.write = true;
  AfterWrite(c_.host->WritePage(request));
}

// Gives up editing without reading the page. A caller that wants the typed text kept calls
// EndEditing first, as RedrawCommand does.
void CardCommands::Redraw() {
  if (c_.studyMode == 4 || c_.studyMode == 5) c_.studyMode = 1;
  c_.editedTextbox = -1;
  c_.toolbarUp = false;
  WriteCurrent(PagePurpose::Plain, "");
}

// Rewrites the page in the state the person is in: adding a graphic is tested first, then editing,
// else the page is plain. Mode 4 with no textbox in editing falls back to 1. The graphic page
// takes subject as its argument, so that must be set before.
void CardCommands::Refresh(bool /*connectAdded*/) {
  if (c_.studyMode == 5) {
    WriteCurrent(PagePurpose::AddGraphic, c_.subject + "&Nil");
  } else if (Editing()) {
    WriteCurrent(PagePurpose::OnscreenEdit, std::to_string(c_.editedTextbox));
  } else {
    if (c_.studyMode == 4) c_.studyMode = 1;
    WriteCurrent(PagePurpose::Plain, "");
  }
}

namespace {

// The edited textbox's text as the page holds it, cleaned and in the stored
// form; none when the page cannot give it.
std::optional<std::string> PageText(ViewCtrl* view, std::int32_t textbox) {
  if (!view) return std::nullopt;
  std::string html = view->GetElementHTML("textdiv" + std::to_string(textbox), false);
  // An empty answer counts as no text, so a failed read cannot wipe the stored text.
  if (html.empty()) return std::nullopt;
  if (CleanPastedHtml(html)) Log("card text: active content removed from textbox " + std::to_string(textbox));
  return ToStoredHtml(html);
}

// Saves the page's text of a textbox into it; true when it changed. With
// wordsOnly, a text that differs only in its markup (the browser writes the
// HTML it was given in its own way) is left as stored.
bool SavePageText(ViewCtrl* view, Card& card, std::int32_t textbox, bool wordsOnly = false) {
  CardElement* element = card.FindElement(textbox);
  if (!element || !element->IsText()) return false;
  std::optional<std::string> text = PageText(view, textbox);
  auto* box = static_cast<TextElement*>(element);
  if (!text || *text == box->text) return false;
  // Undo asks for this. Otherwise the browser's rewriting would count as typing, and undo would
  // add an entry and then step back to the same words.
  if (wordsOnly && PlainText(*text) == PlainText(box->text)) return false;
  box->text = std::move(*text);
  return true;
}

// Looks for the phrase anywhere in the plain text, so a box in which more was typed around it
// still counts as a placeholder.
bool IsPlaceholder(const TextElement& box) {
  const std::string plain = PlainText(box.text);
  return plain.find(kDataPlaceholderText) != std::string::npos || plain.find(kQuestionPlaceholder) != std::string::npos;
}

}  // namespace

// The text is saved while editedTextbox still names the box. With nothing in editing this just
// resets the fields, so a caller need not test first.
void CardCommands::EndEditing() {
  if (c_.card && c_.editedTextbox >= 0 && SavePageText(c_.view, *c_.card, c_.editedTextbox)) Snapshot();
  c_.editedTextbox = -1;
  c_.toolbarUp = false;
  c_.pastedNotChecked = false;
  if (c_.studyMode == 4) c_.studyMode = 1;
}

// Moves editing to a textbox without a new page. Negative click positions mean not known and leave
// XCursor out; clicked is false for moves that no click caused, which adds NotClickedOn. The
// fields are set before SendFast, as its fallback writes the page from them.
void CardCommands::StartEditing(std::int32_t textbox, std::int32_t clickX, std::int32_t clickY, bool clicked) {
  const std::int32_t previous = c_.editedTextbox;
  FastMessage message;
  if (previous >= 0) message.Element("text" + std::to_string(previous)).Item("CMD", "FinishHighlight");
  message.Element("text" + std::to_string(textbox)).Item("CMD", "FinishHighlight");
  if (clickX >= 0 && clickY >= 0) message.Point("XCursor", clickX, clickY);
  message.Item("ElemFocus", textbox);
  if (!clicked) message.Item("NotClickedOn", "t");
  std::string text = message.Text();
  if (previous >= 0) AppendConnectsOf(text, previous);
  c_.editedTextbox = textbox;
  c_.subject = std::to_string(textbox);
  c_.studyMode = 4;
  c_.toolbarUp = true;
  SendFast(text);
  // The text typed into the previous textbox is read once the answer is out,
  // and once the page has its verdict on the command: the page keeps the text,
  // and neither the person nor the page's next command waits for the read.
  if (previous < 0 || previous == textbox) return;
  // There is room for one pending read, so an older one is finished before its number is
  // overwritten.
  FinishPendingRead();
  c_.pendingTextRead = previous;
  c_.pendingTextCard = c_.card;
  if (c_.afterAnswer) {
    // Holds the context and not this object, which may be gone when the callback runs; the context
    // must still exist then.
    c_.afterAnswer([context = &c_] { CardCommands(*context).FinishPendingRead(); });
  } else {
    FinishPendingRead();
  }
}

void CardCommands::FinishPendingRead() {
  if (c_.pendingTextRead < 0) return;
  const std::int32_t textbox = c_.pendingTextRead;
  Card* card = c_.pendingTextCard;
  // Cleared before the save, so a second call from Run, WriteCurrent or the callback finds nothing
  // to do.
  c_.pendingTextRead = -1;
  c_.pendingTextCard = nullptr;
  // If another card is shown by now, the page no longer holds this text, and the read is dropped.
  // The old pointer is compared before it is used.
  if (card == c_.card && card && SavePageText(c_.view, *card, textbox)) Snapshot();
}

// Needs a card, and takes no Snapshot: the caller can first set the width or add a connect, so
// that one entry covers it all. The card's list owns the box.
TextElement* CardCommands::AddTextbox(std::int32_t x, std::int32_t y, std::string text) {
  auto box = std::make_unique<TextElement>(c_.card->NextElementNumber(), x, y, std::move(text));
  return c_.card->elements.Append(std::move(box));
}

// False means nothing changed. Direction counts: with 1 to 2 present, another 1 to 2 is turned
// down, but 2 to 1 is added.
bool CardCommands::AddConnectBetween(std::int32_t from, std::int32_t to) {
  if (from == to || !FindTextbox(c_.card->elements, from) || !FindTextbox(c_.card->elements, to)) return false;
  // A second connect the same way would only be tested twice.
  for (const CardElement& element : c_.card->elements) {
    if (element.Kind() == ElementKind::Connect && element.from == from && element.to == to) return false;
  }
  c_.card->elements.Append(std::make_unique<ConnectElement>(c_.card->NextElementNumber(), from, to));
  return true;
}

// ---------------------------------------------------------------- editing

void CardCommands::StartEditText(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  std::optional<std::int32_t> number = Number(args);
  if (!number || !FindTextbox(c_.card->elements, *number)) {
    Refuse(word, "no such textbox", args);
    ShowMessage("Not editing !");
    return;
  }
  // These four fields move together: editing means a textbox number, the same number as subject,
  // mode 4 and the toolbar up.
  c_.editedTextbox = *number;
  c_.subject = std::to_string(*number);
  c_.studyMode = 4;
  c_.toolbarUp = true;
  SendFast(FastMessage().Item("CEditTxtActive", "true").Text());
}

void CardCommands::FinishOnscreenEdit(std::string_view, std::string_view) {
  if (!HaveCard()) return;
  const std::int32_t last = c_.editedTextbox;
  EndEditing();
  if (last < 0) return;
  std::string message = FastMessage().Text();
  AppendConnectsOf(message, last);
  // An empty fast message is just its mark, so a longer one carries at least one connect.
  if (message.size() > kFastMessageMark.size()) SendFast(message);
}

void CardCommands::RedrawCommand(std::string_view, std::string_view) {
  if (!HaveCard()) return;
  EndEditing();
  Redraw();
}

namespace {

// The text width in pixels that a textbox of `width` points shows: the
// inverse of the page's own sizing (width = text x 3/4 + 20, + 10 more for a
// rounded box, x 3/2 for an oval).
std::int32_t ShapeTextWidth(const TextElement& box, std::int32_t width) {
  // A plain box of 170 points gives (170 - 20) x 4/3 = 200 pixels, a rounded one of 180 the same;
  // an oval of 300 gives (300 x 2/3 - 20) x 4/3 = 240. A width below the margin gives a negative
  // result, which the search takes as too narrow.
  double points = width;
  if (box.shape == "oval") points = points * 2 / 3;
  points -= box.shape == "roundrect" ? 30 : 20;
  return static_cast<std::int32_t>(points * 4 / 3);
}

}  // namespace

// Ignored unless a textbox is in editing with its toolbar up. The new size marks the chapter as
// modified but takes no Snapshot, so it is no undo step of its own.
void CardCommands::NewShapeSize(std::string_view word, std::string_view args) {
  if (!HaveCard() || !c_.toolbarUp) return;
  CardElement* element = c_.card->FindElement(c_.editedTextbox);
  if (!element || !element->IsText()) return;
  auto* box = static_cast<TextElement*>(element);
  std::optional<std::int32_t> ws, hs, wt, ht;
  if (auto v = Tagged(args, "WS")) ws = Coordinate(*v);
  if (auto v = Tagged(args, "HS")) hs = Coordinate(*v);
  if (auto v = Tagged(args, "WT")) wt = Coordinate(*v);
  if (auto v = Tagged(args, "HT")) ht = Coordinate(*v);
  if (!ws || !hs || !wt || !ht || *ws <= 0 || *hs <= 0 || *wt < 0) {
    Refuse(word, "sizes missing or out of range", args);
    return;
  }
  if (*wt == 0) return;
  // The page takes the confirmation only when it repeats its own measures,
  // so the text width it carries is the one the page measured.
  std::int32_t width = *ws;
  const std::int32_t matched = *wt;
  // A WT of 10000 skips the search and keeps WS.
  if (*wt != 10000) width = SearchShapeWidth(*ws, *wt, [box](std::int32_t w) { return ShapeTextWidth(*box, w); });
  box->height = std::to_string(*hs);
  box->width = std::to_string(width);
  if (c_.chapter) c_.chapter->modified = true;
  if (c_.view) {
    c_.view->SendTitleCommand(TitleCommand("ConfirmingSIZERECIEVED" + std::to_string(matched) + " " +
                                           std::to_string(*ht) + " " + std::to_string(width) + " " +
                                           std::to_string(*hs)));
  }
}

namespace {

struct BoxFrame {
  std::int32_t x, y, width, height;
};

// The least size of 50 by 20 points gives a narrow or empty box room when places are worked out: a
// width of 10 counts as 50.
BoxFrame FrameOf(const TextElement& box) {
  return {box.x, box.y, std::max(box.WidthPoints(), 50), std::max(box.LayoutHeight(), 20)};
}

// The "from" textbox of the last connect that ends at the textbox; -1 when none.
std::int32_t LastFromOf(const Card& card, std::int32_t textbox) {
  // Goes on to the end of the list, so of several connects into the textbox the last one counts.
  std::int32_t from = -1;
  for (const CardElement& element : card.elements) {
    if (element.Kind() == ElementKind::Connect && element.to == textbox) from = element.from;
  }
  return from;
}

bool Overlaps(const Card& card, const TextElement& box) {
  const BoxFrame a = FrameOf(box);
  for (const CardElement& element : card.elements) {
    if (&element == &box || !element.IsText()) continue;
    const BoxFrame b = FrameOf(static_cast<const TextElement&>(element));
    // Boxes that just touch do not overlap: one from 0 to 200 and one that starts at 200 pass.
    if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height) return true;
  }
  return false;
}

}  // namespace

// Serves two kinds of arguments. text12*40*55 is a click on textbox 12 at 40, 55: editing moves
// there, and with the ANDADDCONNECT word a connect from the edited box is added first. The others
// name a place next to the base box; a placeholder box found there is edited instead of a second
// one being added, and otherwise a new box is made. NEXTTEXTBOX goes to the following textbox of
// the list.
void CardCommands::ChangeSubject(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  const bool connectToo = word.ends_with("ANDADDCONNECT");
  if (args.starts_with("text")) {
    std::vector<std::string_view> parts = Split(args.substr(4), '*');
    std::optional<std::int32_t> number = Number(parts[0]);
    // A click position that is missing or far off is not known (-1).
    const std::int32_t x = parts.size() > 1 ? Coordinate(parts[1]).value_or(-1) : -1;
    const std::int32_t y = parts.size() > 2 ? Coordinate(parts[2]).value_or(-1) : -1;
    if (!number || !FindTextbox(c_.card->elements, *number)) {
      Refuse(word, "no such textbox", args);
      return;
    }
    if (connectToo) {
      if (c_.editedTextbox < 0) {
        Redraw();
        return;
      }
      SavePageText(c_.view, *c_.card, c_.editedTextbox);
      // False when the two are joined this way already or are the same box; the click then just
      // moves editing, below.
      if (AddConnectBetween(c_.editedTextbox, *number)) {
        Snapshot();
        // The new page opens with the clicked textbox in editing.
        c_.editedTextbox = *number;
        c_.subject = std::to_string(*number);
        c_.studyMode = 4;
        c_.toolbarUp = true;
        std::string argument = std::to_string(*number);
        if (x >= 0 && y >= 0) argument += "&" + std::to_string(x) + "*" + std::to_string(y);
        WriteCurrent(PagePurpose::OnscreenEdit, argument);
        return;
      }
    }
    StartEditing(*number, x, y, true);
    return;
  }
  if (c_.editedTextbox < 0) {
    Redraw();
    return;
  }
  std::int32_t baseNumber = c_.editedTextbox;
  // The new box hangs on the edited box's parent, so repeated MORE makes siblings: in box 3 with a
  // connect 1 to 3, the base becomes 1, and the new connect starts from 1.
  if (args == "MORE" && c_.autoOrganise) {
    std::int32_t from = LastFromOf(*c_.card, baseNumber);
    if (from >= 0) baseNumber = from;
  }
  CardElement* baseElement = FindTextbox(c_.card->elements, baseNumber);
  if (!baseElement) {
    Redraw();
    return;
  }
  // Reads the edited box, which need not be the base, and gives its text an entry of its own
  // before a box is added.
  if (SavePageText(c_.view, *c_.card, c_.editedTextbox)) Snapshot();
  const BoxFrame base = FrameOf(*static_cast<TextElement*>(baseElement));
  if (args == "NEXTTEXTBOX") {
    for (CardElement* next = ElementList::NextOf(baseElement); next; next = ElementList::NextOf(next)) {
      if (next->IsText()) {
        StartEditing(next->number, -1, -1, false);
        return;
      }
    }
    // No textbox follows, so one is asked for 10 points below the base. The last part is the
    // textbox to connect from.
    Queue("ADDELEMENTtext" + std::to_string(base.x) + "*" + std::to_string(base.y + base.height + 10) + "*" +
          std::to_string(baseNumber));
    return;
  }
  std::int32_t x = base.x, y = base.y;
  // For a base at x 100 and 80 wide, right gives x 190 and left gives -110, which counts as
  // crowded below. Upwards, the base's height stands in for the new box's.
  if (args == "RIGHTADDTEXTBOX") {
    x = base.x + base.width + 10;
  } else if (args == "DOWNADDTEXTBOX" || args == "MORE") {
    y = base.y + base.height + 10;
  } else if (args == "LEFTADDTEXTBOX") {
    x = base.x - 210;  // a new box is 200 points wide
  } else if (args == "ELEVATEADDTEXTBOX") {
    y = base.y - base.height - 10;
  } else {
    Refuse(word, "unknown placement", args);
    return;
  }
  if (!c_.toolbarUp) return;
  for (CardElement& element : c_.card->elements) {
    // Just the first textbox with exactly this position is looked at. If it holds other text, the
    // new box goes on top of it and counts as crowded.
    if (element.IsText() && element.x == x && element.y == y) {
      if (IsPlaceholder(static_cast<TextElement&>(element))) {
        StartEditing(element.number, -1, -1, false);
        return;
      }
      break;
    }
  }
  TextElement* added = AddTextbox(x, y, DataPlaceholder());
  added->width = "200";
  const bool crowded = x < 0 || y < 0 || Overlaps(*c_.card, *added);
  if (crowded) Log("card: new textbox " + std::to_string(added->number) + " is crowded");
  const bool connect = c_.joinOption || args == "MORE";
  if (connect && !AddConnectBetween(baseNumber, added->number)) return;
  // One entry for box and connect together, so a single undo takes both away.
  Snapshot();
  c_.editedTextbox = added->number;
  c_.subject = std::to_string(added->number);
  Refresh(connect);
  if (c_.autoOrganise && (args == "MORE" || (crowded && c_.joinOption))) {
    // Set back so that the organise that follows at once is a focal one.
    c_.lastFocalOrganise = TheClock().Now() - 1000;
    Queue("FOCALORGANISE");
    // The queue is worked through now; bounded, as a command may queue another.
    for (int i = 0; i < 64 && RunQueued(); ++i) {
    }
  }
}

void CardCommands::FocalOrganise(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  const std::int64_t now = TheClock().Now();
  // A call less than 5 seconds after the last one organises the whole card: with a textbox in
  // editing, calls at 100, 103 and 106 seconds do one focal and then two whole ones, as each call
  // renews the time.
  const bool wholeCard = c_.editedTextbox < 0 || now - c_.lastFocalOrganise < 5;
  c_.lastFocalOrganise = now;
  if (!c_.host || !c_.host->Organise(wholeCard ? -1 : c_.editedTextbox)) NotAvailable(word, args);
}

void CardCommands::ReturnUpdate(std::string_view word, std::string_view args) {
  std::optional<std::int32_t> value = Number(args);
  if (!value || *value < 0 || *value > 2) {
    Refuse(word, "not an Enter behaviour", args);
    return;
  }
  c_.returnFunction = *value;
  if (c_.host) c_.host->SettingsChanged();
}

void CardCommands::ReturnFunction(std::string_view word, std::string_view args) {
  // With 1, joinOption decides whether the new box is connected; with 2, MORE connects it in
  // either case.
  if (args == "1") {
    ChangeSubject("ONSCREENCHANGESUBJECT", "DOWNADDTEXTBOX");
  } else if (args == "2") {
    ChangeSubject("ONSCREENCHANGESUBJECT", "MORE");
  } else {
    Refuse(word, "not an Enter behaviour", args);
  }
}

void CardCommands::NewSubjectTextbox(std::string_view, std::string_view) {
  if (!HaveCard() || Editing()) return;
  const TextElement* last = nullptr;
  for (const CardElement& element : c_.card->elements) {
    if (element.IsText()) last = static_cast<const TextElement*>(&element);
  }
  if (!last) {
    Queue("ADDELEMENTtext37*20*");
    return;
  }
  const BoxFrame frame = FrameOf(*last);
  Queue("ADDELEMENTtext" + std::to_string(frame.x) + "*" + std::to_string(frame.y + frame.height + 10) + "*" +
        std::to_string(last->number));
}

void CardCommands::AltMove(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  CardElement* box = Editing() && c_.toolbarUp ? FindTextbox(c_.card->elements, c_.editedTextbox) : nullptr;
  if (!box) {
    EndEditing();
    Redraw();
    return;
  }
  std::int32_t dx = 0, dy = 0;
  if (args == "DOWN") dy = 1;
  else if (args == "UP") dy = -1;
  else if (args == "LEFT") dx = -1;
  else if (args == "RIGHT") dx = 1;
  else {
    Refuse(word, "unknown direction", args);
    return;
  }
  // One point per command, y growing downwards, with a Snapshot each time. The page is sent the
  // resulting position and not the step.
  box->x += dx;
  box->y += dy;
  Snapshot();
  SendFast(FastMessage().Point("NX", box->x, box->y).Text());
}

void CardCommands::JumpTextbox(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  CardElement* edited = Editing() ? FindTextbox(c_.card->elements, c_.editedTextbox) : nullptr;
  if (!edited) {
    EndEditing();
    Redraw();
    return;
  }
  if (args == "PRIOR") {
    const std::int32_t from = LastFromOf(*c_.card, edited->number);
    if (from >= 0 && FindTextbox(c_.card->elements, from)) StartEditing(from, -1, -1, false);
    return;
  }
  if (args != "UP" && args != "DOWN" && args != "LEFT" && args != "RIGHT") {
    Refuse(word, "unknown direction", args);
    return;
  }
  const BoxFrame e = FrameOf(*static_cast<TextElement*>(edited));
  const long long ex = e.x + e.width / 2, ey = e.y + e.height / 2;
  auto joined = [&](std::int32_t other) {
    for (const CardElement& element : c_.card->elements) {
      if (element.Kind() == ElementKind::Connect &&
          ((element.from == other && element.to == edited->number) ||
           (element.to == other && element.from == edited->number))) {
        return true;
      }
    }
    return false;
  };
  // The best of three ranks: connected and aligned, connected, any.
  const CardElement* best[3] = {nullptr, nullptr, nullptr};
  long long bestDistance[3] = {0, 0, 0};
  for (const CardElement& element : c_.card->elements) {
    if (!element.IsText() || &element == edited) continue;
    const BoxFrame f = FrameOf(static_cast<const TextElement&>(element));
    const long long cx = f.x + f.width / 2, cy = f.y + f.height / 2;
    const long long dx = std::llabs(cx - ex), dy = std::llabs(cy - ey);
    bool candidate = false, aligned = false;
    // Aligned means the box lies at least as far along the direction asked for as across it.
    if (args == "UP") candidate = cy < ey, aligned = dy >= dx;
    if (args == "DOWN") candidate = cy > ey, aligned = dy >= dx;
    if (args == "LEFT") candidate = cx < ex, aligned = dx >= dy;
    if (args == "RIGHT") candidate = cx > ex, aligned = dx >= dy;
    if (!candidate) continue;
    const long long distance = dx * dx + dy * dy;
    const bool connected = joined(element.number);
    const bool ranks[3] = {connected && aligned, connected, true};
    // A box enters each rank it qualifies for. For DOWN from centre 100, 100, an unconnected box
    // at 110, 200 scores 10,100 and a connected one at 300, 250 scores 62,500; the connected one
    // wins, though farther, because rank 1 is looked at before rank 2. On equal distance the
    // earlier in the list stays.
    for (int rank = 0; rank < 3; ++rank) {
      if (ranks[rank] && (!best[rank] || distance < bestDistance[rank])) {
        best[rank] = &element;
        bestDistance[rank] = distance;
      }
    }
  }
  for (const CardElement* choice : best) {
    if (choice) {
      StartEditing(choice->number, -1, -1, false);
      return;
    }
  }
}

void CardCommands::MarkPasted(std::string_view, std::string_view) { c_.pastedNotChecked = true; }

// ---------------------------------------------------------------- adding

void CardCommands::AddElement(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  if (!args.starts_with("text")) {
    Redraw();
    return;
  }
  std::vector<std::string_view> parts = Split(args.substr(4), '*');
  std::optional<PagePoint> point = PointArgs(parts, 0);
  if (!point) {
    Refuse(word, "position missing or far off the card", args);
    return;
  }
  std::optional<std::int32_t> from = parts.size() > 2 ? Number(parts[2]) : std::nullopt;
  // Comes before the new box, so that the text typed so far gets its own entry and undoing the box
  // leaves it alone.
  if (Editing()) EndEditing();
  TextElement* added = AddTextbox(point->x, point->y, DataPlaceholder());
  // SINGLEADDELEMENT shares this handler but is not joined.
  if (c_.joinOption && word == "ADDELEMENT" && from) AddConnectBetween(*from, added->number);
  Snapshot();
  c_.editedTextbox = added->number;
  c_.subject = std::to_string(added->number);
  c_.studyMode = 4;
  c_.toolbarUp = true;
  Refresh();
}

void CardCommands::AddConnect(std::string_view word, std::string_view args) {
  if (!HaveCard() || (c_.studyMode != 1 && c_.studyMode != 4)) return;
  std::vector<std::string_view> parts = Split(args, '*');
  std::optional<std::int32_t> from = Number(parts[0]);
  std::optional<std::int32_t> to = parts.size() > 1 ? Number(parts[1]) : std::nullopt;
  if (!from || !to || !AddConnectBetween(*from, *to)) {
    Refuse(word, "not two textboxes of the card", args);
    return;
  }
  Snapshot();
  Refresh(true);
}

void CardCommands::QuickAddConnect(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  if (Editing()) {
    Refresh();
    return;
  }
  // The search starts behind the first text: in text3text7 the second begins at 5, so the parts
  // give 3 and 7. Without a second one nothing is connected.
  std::size_t second = args.find("text", 4);
  std::optional<std::int32_t> from = second == std::string_view::npos
                                         ? std::nullopt
                                         : NumberAfter(args.substr(0, second), "text");
  std::optional<std::int32_t> to =
      second == std::string_view::npos ? std::nullopt : NumberAfter(args.substr(second), "text");
  if (!from || !to || !AddConnectBetween(*from, *to)) {
    Refuse(word, "not two textboxes of the card", args);
    return;
  }
  Snapshot();
  Refresh(true);
}

void CardCommands::MultiConnectClick(std::string_view word, std::string_view args) {
  if (!HaveCard() || !Editing()) return;
  std::optional<std::int32_t> number = NumberAfter(args, "text");
  if (!number || !FindTextbox(c_.card->elements, *number)) {
    c_.multiConnect = false;
    EndEditing();
    Redraw();
    return;
  }
  if (word == "MULTICONNECTRIGHTCLICK") {
    Snapshot();
    StartEditing(*number, -1, -1, true);
    return;
  }
  // The clicked box becomes the start of the next connect: with 1 in editing, left clicks on 2 and
  // then 3 give 1 to 2 and 2 to 3.
  SavePageText(c_.view, *c_.card, c_.editedTextbox);
  if (AddConnectBetween(c_.editedTextbox, *number)) Snapshot();
  c_.editedTextbox = *number;
  c_.subject = std::to_string(*number);
  Refresh(true);
}

void CardCommands::DoubleClickConnect(std::string_view word, std::string_view args) {
  if (!HaveCard()) return;
  std::optional<std::int32_t> number = NumberAfter(args, "connect1_");
  CardElement* connect = number ? c_.card->FindElement(*number) : nullptr;
  // The number may belong to another kind of element, which must not be removed from here.
  if (!connect || connect->Kind() != ElementKind::Connect) {
    Refuse(word, "no such connect", args);
    return;
  }
  // connect no longer belongs to the card after this, so the lines below use the number.
  c_.card->elements.Remove(connect);
  Snapshot();
  // The connect leaves the page without a new page: its drawing is emptied
  // and its holder renamed, so that nothing finds it again.
  FastMessage message;
  message.Element("connect" + std::to_string(*number)).Item("InnerHTML", "").Item("Rename", "deleted");
  SendFast(message.Text());
}

void CardCommands::JoinToggle(std::string_view, std::string_view) {
  // Sets the option from the answer and does not flip it: any answer but Yes turns joining off.
  c_.joinOption = ShowMessage("JOIN TEXTBOXES WITH CONNECTS?", "", Buttons::YesNo, Icon::Question) == Answer::Yes;
  if (c_.host) c_.host->SettingsChanged();
}

// ---------------------------------------------------------------- undo and redo

void CardCommands::UndoCommand(std::string_view, std::string_view) {
  if (c_.studyMode == 5) CollectDrawing();
  if (!HaveCard() || !c_.history) return;
  // What was typed since the last entry becomes an entry of its own, so that
  // a redo brings it back.
  if (Editing() && SavePageText(c_.view, *c_.card, c_.editedTextbox, true)) Snapshot();
  const undo::HistoryEntry* entry = c_.history->StepBack();
  if (!entry) {
    ShowMessage("No further available", "Undo");
    return;
  }
  ApplyHistory(entry, true);
}

void CardCommands::RedoCommand(std::string_view, std::string_view) {
  if (c_.studyMode == 5) CollectDrawing();
  if (!HaveCard() || !c_.history) return;
  const undo::HistoryEntry* entry = c_.history->StepForward();
  if (!entry) {
    ShowMessage("No further available", "Redo");
    return;
  }
  ApplyHistory(entry, false);
}

// An entry of another chapter or card is not restored: the step shows that card, and a further
// undo or redo goes on from there. If the card cannot be found or shown, the history is cleared.
// An entry of the current card is restored, and the page is then brought up to date according to
// the mode it is in.
void CardCommands::ApplyHistory(const undo::HistoryEntry* entry, bool undo) {
  // Leaving the edit without reading the page: its text is the state being left.
  auto leaveEditing = [this] {
    c_.editedTextbox = -1;
    c_.toolbarUp = false;
    if (c_.studyMode == 4) c_.studyMode = 1;
  };
  if (entry->chapterName != undo::HistoryChapterName(c_.chapter)) {
    leaveEditing();
    for (Chapter* open : c_.openChapters) {
      if (open && open->Name() == entry->chapterName) {
        for (Card& card : open->cards) {
          if (ParseInt(card.number) == entry->cardNumber && c_.host && c_.host->ShowCard(*open, card)) return;
        }
      }
    }
    // entry came from the history, so it must not be used after this.
    c_.history->Clear();
    return;
  }
  if (entry->cardNumber != ParseInt(c_.card->number)) {
    leaveEditing();
    for (Card& card : c_.chapter->cards) {
      if (ParseInt(card.number) == entry->cardNumber && c_.host && c_.host->ShowCard(*c_.chapter, card)) return;
    }
    c_.history->Clear();
    return;
  }
  const bool elementEntry = entry->elementNumber >= 0;
  if (!undo::History::Restore(*entry, c_.chapter, *c_.card) && !elementEntry) {
    ShowMessage(undo ? "Unable to undo error 942" : "Unable to redo error 842");
  }
  if (c_.studyMode == 5) {
    c_.graphicTool = '0';
    WriteCurrent(PagePurpose::AddGraphic, c_.subject + "&Nil");
  } else if (Editing() && elementEntry && entry->elementNumber == c_.editedTextbox) {
    // The box in editing is replaced in place, so editing goes on. If the step took the box away,
    // html stays empty.
    std::string html;
    CardElement* box = c_.card->FindElement(c_.editedTextbox);
    if (box) box->RenderHtml(c_.card->elements, PageMode::OnscreenEditing, html);
    SendFast(FastMessage().Element("text" + std::to_string(c_.editedTextbox)).Item("TBxOHtml", html).Text());
  } else {
    leaveEditing();
    Redraw();
  }
  if (c_.view) c_.view->Focus();
}

}  // namespace lantern
