// The study window's opening of chapters: the open commands (chosen files,
// all chapters of the working folder, the command tail, the recent files),
// the loading of one chapter per tick behind the loading window, the end of
// loading, the hold on every open chapter's file, and the recent files.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "document/card.h"
#include "document/chapter.h"
#include "document/filled_text.h"
#include "document/string_helpers.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "shell/settings.h"
#include "shell/study_window.h"
#include "study/progress_store.h"

namespace lantern {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBusy = "Events Occuring... Busy";
constexpr std::string_view kLeaveTestMode = "Please jump out of Test and or Demo Mode";
constexpr std::string_view kCancelledLoading = "Pressed Cancel while loading Chapters... some chapters not loaded";
constexpr std::string_view kFailedGoOn = "Failed to Load Chapter '%s'\r\n\r\nContinue To Load Any Others ?";
constexpr std::string_view kFailedLast = "Failed to Load Chapter '%s'\r\n";
constexpr std::string_view kHeldElsewhere =
    "The chapter '%s' is open in another copy of Lantern.\n\nIt opens here read-only: changes made here are not "
    "saved. Close it in the other copy, then open it again here to change it.";
constexpr std::string_view kTutorialTitle = "Learn the use of the New Version";
constexpr std::string_view kTutorialText =
    "\n\nOpening Tutorial Chapter\n\nQuillstone is automatically opening the first page of the tutorial "
    "chapter.\n\nYou do NOT have to go through the whole thing first time, but at least review \n 1. The Flash "
    "movies \n     and then\n 2. The 'Basic Usage' section.\n\nThanks and congratulations for choosing Quillstone "
    "to improve your study.";
constexpr std::string_view kFrameTitle = "Quillstone : ";
constexpr std::string_view kTutorialChapter = "Example_First_Time_User.tkb";
constexpr std::string_view kStructsWord = "ChapterofStructs";
constexpr std::string_view kChapterEnding = ".tkb";
constexpr int kLoadingTick = 1;
constexpr int kNormalTick = 100;

// Keeps the closing slash: "/a/b/x.tkb" gives "/a/b/". A path without a slash gives an empty
// string, which callers read as no folder.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Every chapter file of the folder, by name, without the chapter of card structures.
std::vector<std::string> ChaptersIn(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  // The error_code forms keep a missing or unreadable folder from throwing; the list then holds
  // what was found so far, possibly nothing.
  for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!EndsWithNoCase(name, kChapterEnding) || name.find(kStructsWord) != std::string::npos) continue;
    if (!it->is_regular_file(error)) continue;
    paths.push_back(it->path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

// ---- one chapter ----

std::unique_ptr<Chapter> StudyWindow::LoadChapter(const std::string& path) {
  auto chapter = std::make_unique<Chapter>();
  // A chapter that fails to open returns before the hold, so it leaves neither a hold nor opened
  // progress behind.
  if (!chapter->Open(path, true)) return nullptr;
  chapter->lastSaved = TheClock().Now();  // opening counts as a save for the periodic save
  HoldChapter(*chapter);
  return chapter;
}

void StudyWindow::HoldChapter(Chapter& chapter) {
  // The hold says to other copies that this chapter is open here. A chapter
  // another copy holds opens read-only: saving here would overwrite its work.
  auto hold = std::make_unique<ProgressHold>(chapter.Path());
  // A hold that was gained is kept in chapterHolds_ under the chapter's path until
  // ReleaseChapterHold drops it. In the other cases the local object ends with this method.
  // Progress is opened in every case, also for a read-only chapter.
  if (hold->Held()) {
    chapterHolds_.emplace_back(chapter.Path(), std::move(hold));
  } else if (hold->HeldElsewhere()) {
    chapter.readOnly = true;
    ShowMessage(Filled(kHeldElsewhere, {chapter.Path()}), "Read-only", Buttons::Ok, Icon::Information);
  }
  if (store_ != nullptr) store_->OpenChapter(chapter.Path(), progress_);
}

void StudyWindow::ReleaseChapterHold(const std::string& path) {
  // The path must be spelled exactly as it was when the hold was taken; an unknown path removes
  // nothing.
  std::erase_if(chapterHolds_, [&](const auto& hold) { return hold.first == path; });
}

// Adds a chapter to those already open, unlike OpenChapters, which closes them first. A path that
// is already open only becomes current. The result stays false unless the guarded block runs to
// its end.
bool StudyWindow::OpenChapter(const std::string& path) {
  bool opened = false;
  Guarded([&] {
    Chapter* chapter = FindOpenChapter(path);
    if (chapter == nullptr) {
      std::unique_ptr<Chapter> loaded = LoadChapter(path);
      if (!loaded) return;
      chapters_.push_back(std::move(loaded));
      // The vector owns the chapters through unique_ptr, so this pointer stays good when later
      // additions make the vector grow.
      chapter = chapters_.back().get();
      chapter->tagNumber = static_cast<std::int32_t>(chapters_.size());
      SyncScheduler();
      scheduler_.CardsChanged();
      scheduler_.FindNextDueCard();
      scheduler_.UpdateNextTestButton(true);
    }
    SetCurrentChapter(chapter);
    opened = true;
  });
  return opened;
}

void StudyWindow::SetCurrentChapter(Chapter* chapter) {
  // The card shown belongs to the former chapter, so it is dropped with it. A caller that wants a
  // certain card must therefore set scheduler_.card after this call, as FinishLoading does. A null
  // chapter is allowed and leaves the title without a name.
  if (chapter != CurrentChapter()) scheduler_.card = nullptr;
  scheduler_.chapter = chapter;
  view_.SetFrameTitle(std::string(kFrameTitle) + (chapter != nullptr ? chapter->Name() : std::string()));
  FillLists();
}

// ---- the open commands ----

void StudyWindow::OpenFromCommandTail(const std::string& path) {
  Guarded([&] {
    commandTail_ = path;
    OpenChapters(false);
  });
}

// Chooses the paths and queues them in pending_; the loading itself is done by LoadNextChapter. A
// command tail goes before `all`, and the dialog is used when neither applies.
void StudyWindow::OpenChapters(bool all) {
  // A path in the command tail is taken whether or not the command goes on.
  std::string tail = std::exchange(commandTail_, {});
  if (!CommandGuard(kAllowLearning | kAllowTesting | kStoreCard | kQuestionnaireCheck)) return;
  // This has to come before pending_ is cleared, or a second command would throw away the queue of
  // a load still running.
  if (Loading()) {
    ShowMessage(kBusy);
    return;
  }
  if (mode_ == StudyMode::Testing && !chapters_.empty()) {
    ShowMessage(kLeaveTestMode, "First things First", Buttons::Ok, Icon::Information);
    return;
  }
  pending_.clear();
  std::vector<std::string> paths;
  std::string chosenFirst;  // a path the person named: the working folder follows it
  std::string& working = settings_.WorkingDirectory;
  if (!tail.empty()) {
    CloseAllChapters(false);
    paths.push_back(std::move(tail));
    chosenFirst = paths.front();
  } else if (all) {
    CloseAllChapters(false);
    paths = ChaptersIn(working);
  } else {
    const std::optional<std::vector<std::string>> chosen =
        TheUi().ChooseOpenFiles("Open Chapter(s)", working, {FileFilter{"Chapters", {std::string(kChapterEnding)}}});
    // Cancelling returns before CloseAllChapters, so the chapters that are open stay open.
    if (!chosen || chosen->empty()) return;
    CloseAllChapters(false);
    chosenFirst = chosen->front();
    for (const std::string& path : *chosen) {
      // The chapter of card structures is left out as in ChaptersIn, but if it was chosen first
      // its folder still decides the working folder.
      if (path.find(kStructsWord) == std::string::npos) paths.push_back(path);
    }
  }
  // The chapters the program brings with it (in its own folder) never make
  // that folder the person's working folder.
  if (const std::string folder = FolderOf(chosenFirst); !folder.empty() && folder != programFolder_) {
    SaveSettings([&](Settings& s) { s.WorkingDirectory = folder; });
  }
  if (paths.empty()) {
    // A working folder without chapters leads to the dialog instead. The second call passes false
    // and the tail is already used up, so this happens at most once.
    if (all) OpenChapters(false);
    return;
  }
  loading_ = view_.OpenProgress({"Loading Chapter(s)", "Progress ...", "Loading Chapters", "Cancel",
                                 static_cast<int>(paths.size()) + 1});
  pending_ = std::move(paths);
  // Loading advances by one chapter per tick, so the ticks come quickly until FinishLoading
  // restores the normal interval.
  view_.SetTickInterval(kLoadingTick);
  Changed();
}

// Takes one path per call and leaves it at the front of pending_ until its outcome is known. Each
// outcome either removes that path or empties the queue, so repeated calls come to an end.
void StudyWindow::LoadNextChapter() {
  if (pending_.empty()) return;
  const std::string path = pending_.front();
  std::unique_ptr<Chapter> chapter = LoadChapter(path);
  if (chapter) {
    if (loading_) {
      loading_->SetText(chapter->Name());
      loading_->Step();
    }
    scheduler_.card = nullptr;
    chapters_.push_back(std::move(chapter));
    // Cancel is looked at after the chapter has loaded, so that chapter is kept and only the rest
    // is dropped: cancelling during the first of three leaves one open.
    if (loading_ && loading_->Cancelled()) {
      ShowMessage(kCancelledLoading, "", Buttons::Ok, Icon::Information);
      pending_.clear();
    } else {
      pending_.erase(pending_.begin());
    }
  } else if (pending_.size() > 1) {
    if (ShowMessage(Filled(kFailedGoOn, {path}), "", Buttons::YesNo, Icon::Information) == Answer::Yes) {
      pending_.erase(pending_.begin());
    } else {
      pending_.clear();
    }
  } else {
    ShowMessage(Filled(kFailedLast, {path}), "Problem");
    pending_.clear();
  }
  Changed();
  // Reached when the queue runs empty, whether by success, cancel or failure, so the loading
  // window closes even when nothing was loaded. The arguments mean that no particular card is
  // wanted.
  if (pending_.empty()) FinishLoading({}, -1);
}

void StudyWindow::FinishLoading(const std::string& chapterPath, int cardNumber) {
  view_.SetTickInterval(kNormalTick);
  loading_.reset();
  scheduler_.chapter = nullptr;
  // Only a single chapter becomes current by itself; with several, or none, there is no current
  // chapter.
  SetCurrentChapter(chapters_.size() == 1 ? chapters_.front().get() : nullptr);
  std::int32_t number = 1;
  for (const auto& chapter : chapters_) chapter->tagNumber = number++;
  SyncScheduler();
  scheduler_.CardsChanged();
  scheduler_.FindNextDueCard();
  scheduler_.UpdateNextTestButton(true);

  bool shown = false;
  // A card number below zero or an empty path means no request. If the chapter is not open or has
  // no such card, the general case below takes over.
  if (!chapterPath.empty() && cardNumber >= 0) {
    Chapter* chapter = FindOpenChapter(chapterPath);
    Card* card = chapter != nullptr ? chapter->cards.FindIf([&](const Card& each) {
      return ParseInt(each.number) == cardNumber;
    })
                                    : nullptr;
    if (card != nullptr) {
      SetCurrentChapter(chapter);
      scheduler_.card = card;
      ShowCard(true);
      shown = true;
    }
  }
  if (!shown) {
    ShowCard(true);
    if (chapters_.size() == 1) {
      Chapter& only = *chapters_.front();
      // A single chapter that was also the last one opened returns to its last card. Otherwise
      // only the tutorial chapter gets special treatment: its message and its first card.
      if (only.Path() != settings_.LastChapterOpenedFullFilename) {
        if (only.Path().find(kTutorialChapter) != std::string::npos) {
          ShowMessage(kTutorialText, kTutorialTitle, Buttons::Ok, Icon::Information);
          scheduler_.card = only.cards.Head();
          // The tutorial chapter may hold no cards, and then Head leaves nothing to show.
          if (CurrentCard() != nullptr) ShowCard(true);
        }
      } else {
        scheduler_.card = FindCard(only, settings_.sLastCardOpened);
        ShowCard(true);
      }
    }
  }
  // Clears the marks after the cards have been shown, so that nothing done while opening counts as
  // an edit; TakeFloatCards, for one, takes a mark on the current card as a reason to save its
  // chapter.
  for (const auto& chapter : chapters_) {
    for (Card& card : chapter->cards) card.changedMark = 0;
  }
  // A load of several chapters leaves the recent files as they are.
  if (chapters_.size() == 1) PushRecentFile(chapters_.front()->Path());
  Changed();
}

// ---- the lists and the recent files ----

void StudyWindow::FillLists() { Changed(); }

void StudyWindow::PushRecentFile(const std::string& path) {
  std::vector<std::string> recent = {settings_.RecentFile1, settings_.RecentFile2, settings_.RecentFile3,
                                     settings_.RecentFile4};
  auto found = std::find(recent.begin(), recent.end(), path);
  if (found == recent.begin()) return;
  if (found == recent.end()) found = recent.end() - 1;  // the fourth is dropped
  // Moves the found entry to the front and shifts those before it back by one. From A, B, C, D,
  // opening C gives C, A, B, D; opening a new E turns D to the front, where the next line
  // overwrites it, giving E, A, B, C.
  std::rotate(recent.begin(), found, found + 1);
  recent.front() = path;
  SaveSettings([&](Settings& s) {
    s.RecentFile1 = recent[0];
    s.RecentFile2 = recent[1];
    s.RecentFile3 = recent[2];
    s.RecentFile4 = recent[3];
  });
  Changed();
}

std::vector<std::string> StudyWindow::RecentCaptions() const {
  std::vector<std::string> captions;
  for (const std::string* recent :
       {&settings_.RecentFile1, &settings_.RecentFile2, &settings_.RecentFile3, &settings_.RecentFile4}) {
    // There is one caption per slot, in slot order, so that captions match the numbers OpenRecent
    // takes. An entry without the chapter ending, such as an empty slot, is passed on as it
    // stands.
    captions.push_back(EndsWithNoCase(*recent, kChapterEnding) ? Chapter(*recent).Name() : *recent);
  }
  return captions;
}

void StudyWindow::OpenRecent(std::string_view command) {
  const std::string* recent[] = {&settings_.RecentFile1, &settings_.RecentFile2, &settings_.RecentFile3,
                                 &settings_.RecentFile4};
  // The command must be at least as long as "Recent", since substr throws when its start lies past
  // the end. "Recent3" leaves "3", which picks index 2.
  const std::string_view digit = command.substr(std::string_view("Recent").size());
  if (digit.size() != 1 || digit[0] < '1' || digit[0] > '4') return;
  const std::string path = *recent[digit[0] - '1'];
  if (!EndsWithNoCase(path, kChapterEnding)) return;
  // Handing the path over as a command tail gives it the same checks, closing of chapters and
  // change of working folder as a path from the command line.
  commandTail_ = path;
  OpenChapters(false);
}

}  // namespace lantern
