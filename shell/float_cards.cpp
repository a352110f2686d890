// The study window's side of the gatherer: starting it, and taking the cards
// it handed over in "float.dat" (gatherer/float_file.h).
//
// The file is taken by renaming it under its lock, so a card the gatherer
// appends meanwhile starts a new "float.dat" and waits for the next message.
// The taken file is deleted only once every chapter that got cards has been
// saved; until then it stays in the home, so no gathered card is lost to a
// failed save. A hand-off that cannot be used never ends the program: its
// records are skipped with a message.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/card.h"
#include "document/chapter.h"
#include "document/element_kinds.h"
#include "document/filled_text.h"
#include "document/string_helpers.h"
#include "document/tagged_text.h"
#include "gatherer/float_file.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "shell/settings.h"
#include "shell/study_window.h"

namespace lantern {
namespace {

constexpr std::string_view kFailedToOpen =
    "Failed to open data from Quillstone floater. \r\nIs there another copy of Quillstone open?";
constexpr std::string_view kUnableToRead = "Unable to read Quillstone floater data file";
constexpr std::string_view kUnableToLoad = "Unable to load '%s' to add float cards to !!";
constexpr std::string_view kDeleteList = "Delete List of Cards added Via Gatherer??";
constexpr std::string_view kUnableToRemove = "Unable to remove Quillstone floater data file";
constexpr std::string_view kSkipped = "Some of the cards from the Gatherer could not be added:\n\n%s";
constexpr std::string_view kGathererNotStarted = "The Gatherer (%s) cannot be started.";
constexpr std::size_t kProblemsShown = 10;

// Positions in the hand-off are tens of points; a card keeps within 100,000 points.
std::int32_t Position(std::int32_t tens) { return std::clamp(tens, 0, 10000) * 10; }
std::string Size(std::int32_t points, std::int32_t least) { return std::to_string(std::clamp(points, least, 5000)); }

// A name for the taken file that no other take uses.
std::string TakenPath(const std::string& home) {
  std::error_code error;
  for (int n = 0;; ++n) {
    std::string path = home + "float-" + std::to_string(TheClock().Now()) + "-" + std::to_string(n) + ".taken";
    if (!std::filesystem::exists(path, error)) return path;
  }
}

}  // namespace

void StudyWindow::StartGatherer() {
  if (!CommandGuard(kAllowLearning | kAllowTesting | kStoreCard | kQuestionnaireCheck)) return;
  std::vector<std::string> arguments = gathererOptions;
  if (CurrentChapter() != nullptr) {
    // After "--" a path that begins with "-" stays a path.
    arguments.push_back("--");
    arguments.push_back(CurrentChapter()->Path());
  }
  if (TheShell().StartProgram(gathererProgram, arguments) != StartError::None) {
    ShowMessage(Filled(kGathererNotStarted, {gathererProgram}), "Problem");
  }
}

// The open chapter of the path, or the chapter opened (with its progress)
// for it; null, with a problem or the chapter's own message, when the path is
// not an existing chapter file or it cannot be opened.
Chapter* StudyWindow::ChapterForFloatCards(const std::string& path, std::vector<std::string>& problems,
                                           bool& unloadable) {
  unloadable = false;
  if (Chapter* open = FindOpenChapter(path)) return open;
  std::error_code error;
  if (path.empty() || path.front() != '/' || !EndsWithNoCase(path, ".tkb") ||
      !std::filesystem::is_regular_file(path, error)) {
    problems.push_back("a card for '" + path + "', which is no chapter file");
    return nullptr;
  }
  // The same file under another spelling ("//", "..", a link) is the open chapter too.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  for (const auto& open : chapters_) {
    std::error_code other;
    if (!error && std::filesystem::weakly_canonical(open->Path(), other) == canonical && !other) return open.get();
  }
  // A chapter opened here becomes the current one.
  if (!OpenChapter(path)) {
    ShowMessage(Filled(kUnableToLoad, {path}), "Problem");
    unloadable = true;
    return nullptr;
  }
  return CurrentChapter();
}

void StudyWindow::TakeFloatCards() {
  floatCardsWaiting_ = false;
  if (closeMoment_ != 0 || mode_ == StudyMode::Questionnaire) return;
  // The card shown is stored, and the window leaves it.
  EndEditing();
  if (mode_ != StudyMode::Learning) {
    forceTestDown_ = false;
    SetMode(StudyMode::Learning);
  }
  if (CurrentCard() != nullptr && CurrentCard()->changedMark != 0 && CurrentChapter() != nullptr) {
    CurrentChapter()->modified = true;
  }
  if (CurrentChapter() != nullptr && CurrentChapter()->modified && SaveWithRetry(*CurrentChapter()) &&
      CurrentCard() != nullptr) {
    CurrentCard()->changedMark = 0;
  }

  // Cards of a take that a copy of the program left unfinished go with this one.
  RecoverUnfinishedTakes(programFolder_);
  const std::string taken = TakenPath(programFolder_);
  // The taken file is locked for as long as its cards are being added.
  FileLock takeLock(taken, std::chrono::milliseconds(0));
  // The lock's companion goes with the take, however the take ends.
  struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd() { std::remove(path.c_str()); }
  } companion{FileLock::LockPathFor(taken)};
  std::string error;
  if (!TakeFloatFile(programFolder_, taken, &error)) {
    if (!error.empty()) ShowMessage(kFailedToOpen);
    return;
  }
  std::optional<std::string> text = TheFiles().ReadAll(taken, kFloatFileLimit);
  if (!text) {
    ShowMessage(kUnableToRead, "Problem");
    return;
  }
  FloatHandOff handOff = ReadFloatFile(*text);
  std::vector<std::string> problems = std::move(handOff.problems);
  std::vector<Chapter*> filled;
  std::string unloadableBlocks;
  Chapter* lastChapter = nullptr;
  Card* lastCard = nullptr;
  for (const FloatCard& gathered : handOff.cards) {
    bool unloadable = false;
    Chapter* chapter = ChapterForFloatCards(gathered.chapterPath, problems, unloadable);
    if (chapter == nullptr) {
      if (unloadable) unloadableBlocks += WriteFloatBlock(gathered);
      continue;
    }
    auto card = std::make_unique<Card>(chapter->Folder());
    card->number = chapter->NewCardNumber(true);
    for (const GatheredElement& element : gathered.elements) {
      if (element.kind == 'T') {
        // Every gathered text is cleaned as pasted text is.
        std::string html = FromStoredHtml(element.text);
        CleanGatheredHtml(html);
        auto box = std::make_unique<TextElement>(element.number, Position(element.left), Position(element.top),
                                                 ToStoredHtml(html), Size(element.height, 35),
                                                 Size(element.width, 50));
        box->colour = "#E0E0E0";  // the rest of the look is a new textbox's own
        card->elements.Append(std::move(box));
      } else {
        card->elements.Append(std::make_unique<ConnectElement>(element.number, element.from, element.to,
                                                               settings_.DefaultConnectColor,
                                                               std::to_string(settings_.DefaultConnectWidth)));
      }
    }
    card->Validate();
    if (card->elements.Empty()) continue;
    lastCard = chapter->AddCard(std::move(card));
    lastChapter = chapter;
    chapter->modified = true;
    if (std::find(filled.begin(), filled.end(), chapter) == filled.end()) filled.push_back(chapter);
  }

  if (!unloadableBlocks.empty() && ShowMessage(kDeleteList, "Problem", Buttons::YesNo) != Answer::Yes) {
    // Kept for the next hand-off (or the next start), when the chapter may open again.
    AppendFloatBlock(programFolder_ + std::string(kFloatFileName), unloadableBlocks);
  }
  bool saved = true;
  for (Chapter* chapter : filled) saved = SaveWithRetry(*chapter) && saved;
  if (saved && std::remove(taken.c_str()) != 0) ShowMessage(kUnableToRemove, "Problem");
  // A chapter that could not be saved still holds its new cards here: the
  // taken file stays as their copy, under a name no later take adds again.
  if (!saved) std::rename(taken.c_str(), (taken + ".unsaved").c_str());
  if (!problems.empty()) {
    std::string list;
    for (std::size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) list += "- " + problems[i] + "\n";
    if (problems.size() > kProblemsShown) list += "- ...\n";
    ShowMessage(Filled(kSkipped, {list}), "Problem", Buttons::Ok, Icon::Warning);
  }
  if (lastCard == nullptr) return;
  scheduler_.CardsChanged();
  scheduler_.chapter = lastChapter;
  scheduler_.card = lastCard;
  ShowCard(true);
  Changed();
}

}  // namespace lantern
