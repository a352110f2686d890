/*
 * Drives a GathererWindow by the command addresses its page would send, against a fake page and a
 * fake instance bus. A test puts html into PasteDiv, and a DIRECTTYPE or PASTED command makes the
 * window read it into the current textbox. RUNADDCARD then writes the card to the float file in
 * the temporary folder and broadcasts a message on the bus. The tests look at all three ends: the
 * page, the file and the bus.
 */
#include "gatherer/gatherer_window.h"

#include <gtest/gtest.h>

#include "document/tagged_text.h"
#include "gatherer/float_file.h"
#include "platform/fake/fake_browser_page.h"
#include "platform/fake/fake_instance_bus.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::ReadFile;

class GathererWindowTest : public ::testing::Test {
 protected:
  // The window is built from folder, page and bus, so it must stay declared after them. The page
  // elements have to exist before loading finishes and the chapter is set.
  GathererWindowTest() : window(folder.path().string() + "/", page, bus) {
    for (const char* id : {"PasteDiv", "cardarea", "clickablediv", "clickablediv2", "rollup", "unroll"}) {
      page.elements[id] = std::string("<div id=\"") + id + "\"></div>";
    }
    page.FinishLoading();
    // The spaces and quotes around the path are deliberate: the title shows just 'Geography' and
    // the card carries the bare path.
    window.SetChapter(" \"/home/ann/Geography.tkb\" ");
  }
  // The person types (or pastes) into the text area.
  void Type(const std::string& html, std::string_view command = "DIRECTTYPE") {
    // The text goes in first because the command itself carries none.
    page.SetElementHtml("PasteDiv", html, false);
    EXPECT_FALSE(window.Navigate("QuillstoneFloater" + std::string(command)));
  }
  std::string FloatFile() const { return ReadFile(folder.File(std::string(kFloatFileName))); }

  testing::TestEnvironment env;
  testing::TempFolder folder;
  FakeBrowserPage page;
  FakeInstanceBus bus;
  GathererWindow window;
};

TEST_F(GathererWindowTest, TypedTextBecomesACardHandedOverWithTheMessage) {
  EXPECT_EQ(page.title, "Quillstone 'Gatherer' --- Gathering Data for Chapter 'Geography'");
  Type("Capital of France?");
  EXPECT_FALSE(window.Navigate("QuillstoneFloaterRUNSERIAL"));
  EXPECT_EQ(page.clicks.back(), "clickablediv");  // the paste into the new current textbox
  EXPECT_EQ(page.ElementHtml("PasteDiv", false), "");
  Type("Paris");
  EXPECT_NE(page.elements["cardarea"].find("id=\"text1\""), std::string::npos);
  EXPECT_NE(page.elements["cardarea"].find("id=\"line2\""), std::string::npos);

  // The clock is set before the hand-over because the card takes its time from it.
  env.clock.Set(1700000000);
  EXPECT_FALSE(window.Navigate("QuillstoneFloaterRUNADDCARD"));
  FloatHandOff handOff = ReadFloatFile(FloatFile());
  ASSERT_EQ(handOff.cards.size(), 1u);
  EXPECT_EQ(handOff.cards[0].chapterPath, "/home/ann/Geography.tkb");
  EXPECT_EQ(handOff.cards[0].time, 1700000000u);
  // The two texts plus the line2 element; the ids text1 and line2 count positions from 0.
  ASSERT_EQ(handOff.cards[0].elements.size(), 3u);
  EXPECT_EQ(handOff.cards[0].elements[1].text, "Paris");
  EXPECT_EQ(bus.broadcasts, std::vector<std::string>{std::string(kAddFloatCardMessage)});
  // A new card, and the window rolled up.
  EXPECT_EQ(window.Card().Elements().size(), 1u);
  EXPECT_TRUE(window.RolledUp());
  EXPECT_EQ(page.clicks.back(), "rollup");

  // An empty card hands nothing over.
  EXPECT_FALSE(window.Navigate("QuillstoneFloaterRUNADDCARD"));
  EXPECT_EQ(bus.broadcasts.size(), 1u);
}

TEST_F(GathererWindowTest, PastedHtmlIsCleanedAndShownAsKept) {
  // The script goes together with its content, the onclick attribute is dropped, and the paragraph
  // becomes line breaks.
  Type("<p>Capital</p><script>alert(1)</script><b onclick=\"x()\">Paris</b>", "PASTED");
  const std::string kept = "<BR>Capital<BR><b>Paris</b>";
  EXPECT_EQ(page.ElementHtml("PasteDiv", false), kept);
  EXPECT_EQ(window.Card().Textbox(0)->text, ToStoredHtml(kept));
}

TEST_F(GathererWindowTest, MovesThatFindNoTextboxAndUnknownCommandsSaySo) {
  env.ui.ExpectMessage("No Textbox yet exists after this one to paste to.");
  env.ui.ExpectMessage("You are focussed on the first textbox, and as such this has no parent.");
  env.ui.ExpectMessage("unable to process 'NONSENSE'");
  env.ui.ExpectMessage("Select some text in the text area");
  EXPECT_FALSE(window.Navigate("QuillstoneFloaterRUNSERIAL"));
  EXPECT_FALSE(window.Navigate("QuillstoneFloaterRUNPARALLEL"));
  EXPECT_FALSE(window.Navigate("QuillstoneFloaterNONSENSE"));
  // This command takes the selected text from the page title, so an empty title stands for no
  // selection.
  page.title = "";
  EXPECT_FALSE(window.Navigate("QuillstoneFloaterREADFILLERFORBLANKFROMTITLE"));
  page.ownAddress = "http://127.0.0.1:5000/token/";
  EXPECT_FALSE(window.Navigate("https://example.org/"));  // the page never leaves the program's pages
  EXPECT_TRUE(window.Navigate("http://127.0.0.1:5000/token/lantern/gatherer.htm"));
}

TEST_F(GathererWindowTest, AHandOffThatCannotBeWrittenIsSaid) {
  // The folder "missing/" is never created, so writing the float file fails.
  GathererWindow homeless(folder.File("missing/"), page, bus);
  homeless.SetChapter("/a.tkb");
  page.SetElementHtml("PasteDiv", "Q", false);
  homeless.PageCommand("DIRECTTYPE");
  env.ui.ExpectMessage("Unable to save Card!! Data will be lost");
  EXPECT_FALSE(homeless.Navigate("QuillstoneFloaterRUNADDCARD"));
  // No message goes out for a card that did not reach the file.
  EXPECT_TRUE(bus.broadcasts.empty());
}

}  // namespace
}  // namespace lantern
