/*
 * Drives the fake page in both directions: calls into it are kept in its public lists and maps,
 * and navigation goes out to a listener that may refuse it. One test calls a page that has shown
 * no document. The other shows a page, finishes loading, then clicks, edits and navigates, and
 * reads the records back.
 */
#include "platform/fake/fake_browser_page.h"

#include <gtest/gtest.h>

namespace lantern {
namespace {

class RefuseCommands final : public BrowserPageEvents {
 public:
  bool BeforeNavigate(std::string_view url) override {
    asked.emplace_back(url);
    // A false answer stops the navigation: "/x/CommandThinketREDRAW" contains the word and is
    // refused, "help.htm" does not and goes on.
    return url.find("CommandThinket") == std::string_view::npos;
  }
  void LoadCompleted(std::string_view url) override { loaded.emplace_back(url); }
  std::vector<std::string> asked;
  std::vector<std::string> loaded;
};

TEST(FakeBrowserPageTest, WithoutDocumentEveryOperationAnswersNone) {
  FakeBrowserPage page;
  // The element exists, so the refusals below come from the missing document and not from a
  // missing element.
  page.elements["text1"] = "<div id=text1>a</div>";
  EXPECT_FALSE(page.SetTitle("<APP>Print"));
  EXPECT_EQ(page.Title(), "");
  EXPECT_FALSE(page.ClickElement("text1"));
  EXPECT_EQ(page.ElementHtml("text1", true), std::nullopt);
  EXPECT_FALSE(page.Scroll().has_value());
  EXPECT_TRUE(page.titlesWritten.empty());
}

TEST(FakeBrowserPageTest, RecordsWhatTheCoreAskedAndRoutesThePagesEvents) {
  FakeBrowserPage page;
  RefuseCommands events;
  page.SetEvents(&events);
  ASSERT_TRUE(page.ShowPage("/home/tkc.htm"));
  page.FinishLoading();
  page.elements["FastMessageForProcess"] = "<div id=FastMessageForProcess></div>";
  page.elements["textdiv3"] = "<div id=textdiv3>old</div>";
  std::string titleSeenByClick;
  // Runs inside ClickElement, so it proves that a title set before the click is already there for
  // the page's handler.
  page.onClick["FastMessageForProcess"] = [&](FakeBrowserPage& p) { titleSeenByClick = p.title; };

  EXPECT_TRUE(page.SetTitle("<FM><ElemFocus>3</ElemFocus>"));
  EXPECT_TRUE(page.ClickElement("FastMessageForProcess"));
  EXPECT_FALSE(page.ClickElement("missing"));
  EXPECT_TRUE(page.ExecCommand("Bold", false, ""));
  EXPECT_TRUE(page.SetElementHtml("textdiv3", "new", false));

  EXPECT_EQ(titleSeenByClick, "<FM><ElemFocus>3</ElemFocus>");
  EXPECT_EQ(page.clicks, std::vector<std::string>{"FastMessageForProcess"});
  EXPECT_EQ(page.commands, (std::vector<FakeBrowserPage::Command>{{"Bold", false, ""}}));
  EXPECT_EQ(page.ElementHtml("textdiv3", false), "new");
  EXPECT_EQ(page.ElementHtml("textdiv3", true), "<div id=textdiv3>new</div>");
  EXPECT_FALSE(page.Navigate("/x/CommandThinketREDRAW"));
  EXPECT_TRUE(page.Navigate("help.htm"));
  EXPECT_EQ(events.asked, (std::vector<std::string>{"/x/CommandThinketREDRAW", "help.htm"}));
  // "help.htm" was allowed but never finished loading, so only the shown page is here; that page
  // is not in asked either.
  EXPECT_EQ(events.loaded, std::vector<std::string>{"/home/tkc.htm"});
}

}  // namespace
}  // namespace lantern
