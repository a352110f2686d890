// The study window's test fixture: a view that records what the window asked
// of its page, chapters on disk made of study cards, and the window itself
// with a progress store in a temporary home.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../study/study_cards.h"
#include "../test_support.h"
#include "document/card.h"
#include "document/chapter.h"
#include "shell/settings.h"
#include "shell/study_window.h"
#include "study/progress_store.h"

namespace lantern::testing {

// Stands in for the real page and keeps what it was asked in public members, so that a test can
// read them directly. Two members work the other way: cancelProgress and faultOnStep are set by a
// test to steer the progress windows.
class FakeStudyView final : public StudyView {
 public:
  struct Page {
    std::string card;
    std::int32_t mode;
    PagePurpose purpose;
  };
  // Holds no state of its own: steps, texts and closings are recorded in the view. It must
  // therefore be gone before the view is, since even its destructor writes there.
  class Progress final : public StudyView::ProgressWindow {
   public:
    explicit Progress(FakeStudyView& view) : view_(view) {}
    ~Progress() override { ++view_.progressClosed; }
    void Step() override {
      // The counter is raised before the comparison, so the first step is 1 and a faultOnStep of 0
      // never matches. The count runs on across all progress windows of one view, and just the one
      // matching step throws.
      if (view_.faultOnStep == ++view_.progressSteps) throw std::runtime_error("progress window");
    }
    bool Cancelled() const override { return view_.cancelProgress; }
    void SetText(std::string_view text) override { view_.progressTexts.emplace_back(text); }

   private:
    FakeStudyView& view_;
  };

  bool ShowCardPage(Card& card, const CardPageRequest& request) override {
    // The card's number is copied, so the record stays readable after the card is deleted or
    // renumbered.
    pages.push_back({card.number, request.studyMode, request.purpose});
    return true;
  }
  void ShowNoCardPage(bool questionnaire) override { ++(questionnaire ? questionnairePages : noCardPages); }
  bool SendTitleCommand(std::string_view text) override {
    titleCommands.emplace_back(text);
    return true;
  }
  void OpenInBrowser(const std::string& where) override { opened.push_back(where); }
  std::unique_ptr<StudyView::ProgressWindow> OpenProgress(const StudyView::ProgressSpec& spec) override {
    progressTitles.push_back(spec.title);
    return std::make_unique<Progress>(*this);
  }
  void EndProgram() override { ++ended; }
  void SetTickInterval(int milliseconds) override { tickIntervals.push_back(milliseconds); }
  void SetFrameTitle(const std::string& title) override { frameTitle = title; }

  std::vector<Page> pages;
  int noCardPages = 0;
  int questionnairePages = 0;
  std::vector<std::string> titleCommands;
  std::vector<std::string> opened;
  std::vector<std::string> progressTitles;
  std::vector<std::string> progressTexts;
  std::vector<int> tickIntervals;
  std::string frameTitle;
  int progressSteps = 0;
  int progressClosed = 0;
  bool cancelProgress = false;
  int faultOnStep = 0;  // the step (from 1) that throws
  int ended = 0;
};

class StudyWindowTest : public ::testing::Test {
 protected:
  StudyWindowTest()
      : store(folder.File("users/"), "_Anonymous_User"),
        window(std::make_unique<StudyWindow>(settings, folder.path().string() + "/", view, &store)) {}

  // A chapter on disk: card i (from 1) has connects[i-1] answers.
  std::string MakeChapter(const std::string& name, const std::vector<int>& connects) {
    // This object serves only to write the file and ends with the function; the window later opens
    // its own copy from the returned path.
    Chapter chapter(folder.File(name + ".tkb"));
    int number = 1;
    for (int count : connects) AddStudyCard(chapter, std::to_string(number++), count, name + " question");
    EXPECT_TRUE(chapter.Save());
    return chapter.Path();
  }
  // Opens a chapter of that many cards and shows its first card.
  Chapter& OpenAndShow(const std::string& name, const std::vector<int>& connects) {
    EXPECT_TRUE(window->OpenChapter(MakeChapter(name, connects)));
    window->ShowStartCard("");
    return *window->CurrentChapter();
  }
  // Gives an empty string when no page was shown, as back() on an empty vector is undefined.
  std::string LastPage() const { return view.pages.empty() ? std::string() : view.pages.back().card; }

  // The order of these members matters: they are built from top to bottom and destroyed in
  // reverse. The store needs the folder, and the window needs settings, folder, view and store, so
  // it comes last and goes first.
  TestEnvironment env;
  TempFolder folder;
  Settings settings;
  FakeStudyView view;
  ProgressStore store;
  std::unique_ptr<StudyWindow> window;
};

}  // namespace lantern::testing
