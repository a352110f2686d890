// CardCommands: the card command processor. It takes one card command text
// ("CommandThinket" + word + arguments, as the card page sends it), changes
// the current card of the current chapter and answers the page with a fast
// message, a title command or a new page.
//
// The command word is matched at the start of the text after the prefix,
// longest word first, so "ALT" never takes "ALTERWEIGHTINGOFENTIRECARD" and
// nothing in an argument (a textbox's text, a chapter name) is ever read as a
// word. Arguments are checked before anything changes: a number that is not
// a number, an element that is not on the card or a position far outside it
// refuses the command with a logged reason and leaves the card as it was.
//
// The processor works on a CardCommandContext that the study window owns and
// keeps current (chapter, card, modes, the view, the history); what only the
// window can do (writing and showing the page, showing another card, closing
// the program) it asks of the window through CardCommandHost. Commands whose
// windows belong to other parts of the program answer "... is not available
// yet." instead of doing nothing. User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cardview/card_page_writer.h"

namespace lantern {

class Card;
class CardElement;
class Chapter;
class CommandQueue;
namespace undo {
class History;
struct HistoryEntry;
}  // namespace undo
class TestScheduler;
class TextElement;
class ViewCtrl;

// What writing a page did: whether it was shown, and how many elements were
// taken off the card after their fragment failed (the writer asks first).
struct PageWriteResult {
  bool shown = false;
  std::size_t removedElements = 0;
};

// What the study window does for the processor.
class CardCommandHost {
 public:
  virtual ~CardCommandHost() = default;
  // Writes the current card's page as asked and shows it in the view.
  virtual PageWriteResult WritePage(const CardPageRequest& request) = 0;
  // Makes `card` of `chapter` the current card and shows it (an undo or redo
  // that crosses to another card). False when it cannot.
  virtual bool ShowCard(Chapter& /*chapter*/, Card& /*card*/) { return false; }
  // Saves the settings after the join option or the move-relative flag changed.
  virtual void SettingsChanged() {}
  // Prints the page; false when the window cannot.
  virtual bool Print() { return false; }
  // A test's answers are in (marked: every connect was marked known): the
  // window goes on with its next card.
  virtual void CardFinished(bool /*marked*/) {}
  // Shows the card of another chapter a link names; false when it cannot.
  virtual bool JumpToCard(const std::string& /*chapterName*/, std::int32_t /*cardNumber*/) { return false; }
  // Lays the card out around textbox `focalTextbox` (-1: the whole card) and
  // updates the page; false while the window has no organiser.
  virtual bool Organise(std::int32_t /*focalTextbox*/) { return false; }
  // Runs a command of the study window ("NewChapter", "AddCardEnd") once the
  // card command has ended; false when the window cannot.
  virtual bool RunWindowCommand(std::string_view /*command*/) { return false; }
};

// The study window's state that the processor reads and changes.
struct CardCommandContext {
  Chapter* chapter = nullptr;
  Card* card = nullptr;
  std::vector<Chapter*> openChapters;  // for undo across chapters; the current one among them
  ViewCtrl* view = nullptr;
  CommandQueue* queue = nullptr;
  undo::History* history = nullptr;
  TestScheduler* scheduler = nullptr;  // testing answers; none: they are not available
  CardCommandHost* host = nullptr;

  // 1 viewing and editing, 2 testing, 3 integrating, 4 on-screen editing, 5 add-graphic.
  std::int32_t studyMode = 1;
  std::int32_t editedTextbox = -1;
  std::string subject;     // the subject element number as text
  bool toolbarUp = false;  // the text edit toolbar
  bool pastedNotChecked = false;
  bool widthTracking = false;
  char graphicTool = '0';  // the add-graphic toolbar's tool: 'L' line, 'A' arrow, 'C' circle, 'F' filled...
  bool multiConnect = false;
  bool demoMode = false;
  bool autoPresentation = false;

  // Program-wide values (settings).
  bool moveRelative = false;  // set: decorations stay when their textbox moves
  bool joinOption = false;    // new textboxes from the keyboard get a connect
  bool autoOrganise = false;
  std::int32_t returnFunction = 0;
  std::string penColour = "#000000";
  std::string penWidth = "6";
  std::string connectWidth = "3";  // a connect made visible again
  std::string lastLabelText = "Please Add Label Here";
  bool disallowUnsafeFiles = true;
  std::string programFolder;  // ending with "/"
  // When the last focal organise ran (seconds since 1970): a second one
  // within 5 seconds organises the whole card.
  std::int64_t lastFocalOrganise = 0;

  // Runs work once the answer to the present command is out (the study
  // window posts it to its event loop, so the page's verdict does not wait
  // for it); empty: the work runs at once.
  std::function<void(std::function<void()>)> afterAnswer;
  // The textbox left behind whose text is still to be read from the page, and
  // its card; every command and page write reads it first.
  std::int32_t pendingTextRead = -1;
  Card* pendingTextCard = nullptr;

  // Items added to the next fast message the processor sends, and whether
  // its last one was sent: the test console marks a round of the round-trip
  // benchmark with them (programs/lantern/study_window_host.cpp).
  std::string fastMessageExtra;
  bool fastMessageSent = false;
};

// The context of `card` of `chapter`, the one open chapter, shown in `view`.
CardCommandContext CommandContextFor(Chapter& chapter, Card& card, ViewCtrl& view, CommandQueue& queue,
                                     undo::History& history, CardCommandHost& host);

inline constexpr std::string_view kQuestionPlaceholder = "*Single Click here* add Question or Prompt";
inline constexpr std::string_view kDataPlaceholderText = "*Click* add Data";
// The stored form of a new data box's text.
std::string DataPlaceholder();

// Positions further than this from the card's origin (points) are refused.
inline constexpr std::int32_t kFarOff = 100'000;
// The size-feedback search gives up after this many steps.
inline constexpr int kSizeSearchSteps = 400;

// The command word at the start of `command` (the text after
// "CommandThinket"): the longest word of the command set that begins it.
// Empty when none does; `arguments` then holds the whole text.
std::string_view MatchCommandWord(std::string_view command, std::string_view* arguments = nullptr);
// Every word of the command set, longest first.
const std::vector<std::string_view>& CommandWords();

// The width of a text of `width` points for the page's measured text width
// `textWidthPx`: the search of the size feedback, starting from `width`, one
// point a step towards the measurement, stopping at a match, a reversal or
// kSizeSearchSteps; the width whose measurement came closest is kept.
std::int32_t SearchShapeWidth(std::int32_t width, std::int32_t textWidthPx,
                              const std::function<std::int32_t(std::int32_t)>& measure);

class CardCommands {
 public:
  explicit CardCommands(CardCommandContext& context) : c_(context) {}

  // Runs one command: the text from "CommandThinket" on, or the text after it.
  void Run(std::string_view command);
  // Takes the queue's next card command and runs it; false when none was queued.
  bool RunQueued();

  // Reads the text of a textbox left behind, if that is still to be done:
  // before anything else writes the page or shows another card.
  void FinishPendingRead();

  // Records the current card in the history (the command set's "snapshot").
  void Snapshot();
  // Reads the edited textbox's text back from the page and closes the edit.
  void EndEditing();
  // The card's page written again: plain (redraw) or keeping the edit (refresh).
  void Redraw();
  void Refresh(bool connectAdded = false);

 private:
  using Handler = void (CardCommands::*)(std::string_view word, std::string_view args);
  struct Word {
    std::string_view text;
    Handler handler;
  };
  static const std::vector<Word>& Table();
  friend const std::vector<std::string_view>& CommandWords();
  friend std::string_view MatchCommandWord(std::string_view, std::string_view*);

  // ---- editing (card_commands.cpp) ----
  void StartEditText(std::string_view, std::string_view args);
  void FinishOnscreenEdit(std::string_view, std::string_view args);
  void RedrawCommand(std::string_view, std::string_view args);
  void NewShapeSize(std::string_view, std::string_view args);
  void ChangeSubject(std::string_view word, std::string_view args);
  void ReturnUpdate(std::string_view, std::string_view args);
  void ReturnFunction(std::string_view, std::string_view args);
  void NewSubjectTextbox(std::string_view, std::string_view args);
  void AltMove(std::string_view, std::string_view args);
  void JumpTextbox(std::string_view, std::string_view args);
  void MarkPasted(std::string_view, std::string_view args);
  void AddElement(std::string_view word, std::string_view args);
  void AddConnect(std::string_view, std::string_view args);
  void QuickAddConnect(std::string_view, std::string_view args);
  void MultiConnectClick(std::string_view word, std::string_view args);
  void DoubleClickConnect(std::string_view, std::string_view args);
  void JoinToggle(std::string_view, std::string_view args);
  void UndoCommand(std::string_view, std::string_view args);
  void RedoCommand(std::string_view, std::string_view args);

  // ---- moving, drawing, deleting, card and testing (card_commands_edit.cpp);
  // ---- labels, links, pictures, sounds and attached files (card_commands_media.cpp) ----
  void MoveElement(std::string_view, std::string_view args);
  void MoveElementDragged(std::string_view, std::string_view args);
  void MoveSelection(std::string_view, std::string_view args);
  void MoveAllImages(std::string_view, std::string_view args);
  void ResizeImage(std::string_view, std::string_view args);
  void Resizing(std::string_view, std::string_view args);
  void StartAddGraphic(std::string_view, std::string_view args);
  void FinishAddGraphic(std::string_view, std::string_view args);
  void FinishPolyline(std::string_view, std::string_view args);
  void FinishShape(std::string_view word, std::string_view args);
  void AddLabel(std::string_view, std::string_view args);
  void AddArrow(std::string_view, std::string_view args);
  void Fill(std::string_view, std::string_view args);
  void AddLink(std::string_view, std::string_view args);
  void EditElement(std::string_view, std::string_view args);
  void DeleteElement(std::string_view word, std::string_view args);
  void SelectCommand(std::string_view, std::string_view args);
  void PutBehind(std::string_view, std::string_view args);
  void Reassociate(std::string_view, std::string_view args);
  void BackgroundColour(std::string_view, std::string_view args);
  void ConnectVisibility(std::string_view, std::string_view args);
  void MoveRelativeToggle(std::string_view, std::string_view args);
  void CardWeighting(std::string_view, std::string_view args);
  void PriorConnects(std::string_view, std::string_view args);
  void NavigateMessage(std::string_view, std::string_view args);
  void TestingRightClick(std::string_view, std::string_view args);
  void MarkAllCorrect(std::string_view, std::string_view args);
  void LinkNavigate(std::string_view, std::string_view args);
  void ExternalPlay(std::string_view word, std::string_view args);
  void AddImage(std::string_view word, std::string_view args);
  void AddSound(std::string_view word, std::string_view args);
  void FocalOrganise(std::string_view word, std::string_view args);
  void Print(std::string_view, std::string_view args);
  void Nothing(std::string_view, std::string_view args);
  void NotAvailable(std::string_view word, std::string_view args);
  // A new card or chapter: the study window's own commands.
  void WindowCommand(std::string_view word, std::string_view args);

  // ---- shared helpers ----
  bool HaveCard() const { return c_.card != nullptr; }
  bool Editing() const { return c_.studyMode == 4 && c_.editedTextbox >= 0; }
  // The element numbered by the text, refused with a logged reason.
  CardElement* ElementArg(std::string_view word, std::string_view text);
  TextElement* TextboxArg(std::string_view word, std::string_view text);
  void StartEditing(std::int32_t textbox, std::int32_t clickX, std::int32_t clickY, bool clicked);
  void SendFast(const std::string& message);
  void AppendConnectsOf(std::string& message, std::int32_t textbox);
  void AfterWrite(const PageWriteResult& result);
  void WriteCurrent(PagePurpose purpose, std::string argument);
  TextElement* AddTextbox(std::int32_t x, std::int32_t y, std::string text);
  bool AddConnectBetween(std::int32_t from, std::int32_t to);
  void CollectDrawing();
  void ApplyHistory(const undo::HistoryEntry* entry, bool undo);
  void Queue(std::string_view command);
  bool OpenFile(const std::string& path, std::string_view extension);

  CardCommandContext& c_;
};

}  // namespace lantern
