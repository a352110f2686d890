/*
 * Checks the text form of a patient's history and the merging of copies of its items. HistoryText
 * writes a History as tagged text, and ReadHistoryText parses it back, leaving the target
 * untouched when the text is damaged. MergeHistoryItems works in place on a list of items,
 * dropping copies that add nothing and asking the user when two copies have diverged. Messages to
 * the user are announced to the TestEnvironment before the call that raises them.
 */
#include "patient/history.h"

#include <gtest/gtest.h>

#include "patient/patient_setup.h"
#include "test_support.h"

namespace lantern {
namespace {

using testing::TestEnvironment;

// Builds an item from raw entries without going through Change, so names and details must already
// carry the "100" prefix of the stored form.
HistoryItem Item(std::initializer_list<HistoryEntry> entries) { return HistoryItem{entries}; }

// A problem named "Asthma" on 18 Feb 2004 10:30 with details added a minute
// later, a treatment, and one page.
History SmallHistory() {
  History history;
  HistoryItem asthma;
  asthma.Change("Asthma", "", "200402181030", "Hill");
  // The name is unchanged, so this entry records new details alone; in the text it appears as a PD
  // without another PNN.
  asthma.Change("Asthma", "mild", "200402181031", "Hill");
  history.problems.push_back(asthma);
  HistoryItem inhaler;
  // Name and details are set in one step and share a stamp, unlike the problem above.
  inhaler.Change("Inhaler", "twice daily", "200402181031", "Hill");
  history.treatments.push_back(inhaler);
  PatientPage page;
  page.number = 30000;
  page.created = "200402181045";
  page.description = "Chest X-ray";
  page.specialty = "Radiology";
  page.subject = "Xray";
  page.extension = ".jpg";
  page.enteredBy = "Hill";
  page.priority = kPageEssential;
  history.pages.push_back(page);
  return history;
}

TEST(HistoryTextTest, WritesTheLayoutWithCompressedStamps) {
  // A stamp drops the leading digits it shares with the one before. After 200402181030,
  // 200402181031 is written as 1, and 200402181045 after that as 45. The inhaler has the same
  // stamp as the details before it, so no T is written for it.
  EXPECT_EQ(HistoryText(SmallHistory()),
            "<T>200402181030</T><PNN>100Asthma</PNN><PO>Hill</PO>"
            "<T>1</T><PD>100mild</PD><PO>Hill</PO>"
            "<TNN>100Inhaler</TNN><TO>Hill</TO><TD>100twice daily</TD><TO>Hill</TO>"
            "<T>45</T><P>30000</P><PW>Chest X-ray</PW><PP>Radiology</PP><PU>Xray</PU><PX>.jpg</PX>"
            "<PE>Hill</PE><PR>1</PR>");
}

TEST(HistoryTextTest, ReadsBackWhatItWrote) {
  TestEnvironment env;
  const History written = SmallHistory();
  History read;
  // HistoryText does not write the version tag, so it is put in front here.
  ASSERT_TRUE(ReadHistoryText("<VERSION>2.0</VERSION>" + HistoryText(written), read));
  // The texts are compared, not the structures, because reading may split one entry into two.
  EXPECT_EQ(HistoryText(read), HistoryText(written));
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(read.problems[0].entries[1].stamp, "200402181031");
  // A stamp far in the future asks for the item as it stands after all its entries.
  EXPECT_EQ(read.problems[0].ShownNameAt("209912312359"), "Asthma");
  EXPECT_EQ(read.problems[0].ShownDetailsAt("209912312359"), "mild");
  // An entry that changes name and details comes back as two entries.
  EXPECT_EQ(read.treatments[0].entries.size(), 2u);
  EXPECT_EQ(read.treatments[0].ShownDetailsAt("209912312359"), "twice daily");
  EXPECT_EQ(read.pages[0].created, "200402181045");
  EXPECT_EQ(read.pages[0].priority, kPageEssential);
}

TEST(HistoryTextTest, ShortStampsTakeTheirStartFromTheLastOne) {
  TestEnvironment env;
  History read;
  // A short stamp replaces the last digits of the one before, whether it comes in T or DT: 31
  // turns 200402181030 into 200402181031, and 5 then turns that into 200402181035.
  ASSERT_TRUE(ReadHistoryText("<T>200402181030</T><PNN>100a</PNN><DT>31</DT><PD>100b</PD><T>5</T><P>12</P>", read));
  EXPECT_EQ(read.problems[0].entries[0].stamp, "200402181030");
  EXPECT_EQ(read.problems[0].entries[1].stamp, "200402181031");
  EXPECT_EQ(read.pages[0].created, "200402181035");
  // The item as it stood at a time: the details came a minute later.
  EXPECT_EQ(read.problems[0].DetailsAt("200402181030"), "");
  // An entry counts from its own minute on, so asking at exactly 1031 already finds it.
  EXPECT_EQ(read.problems[0].DetailsAt("200402181031"), "b");
}

TEST(HistoryTextTest, ItemsAndPagesWithoutAStampStayReadable) {
  TestEnvironment env;
  History history;
  history.pages.emplace_back().number = 40000;
  history.problems.emplace_back().entries.push_back(HistoryEntry{"", "", "100x", "Hill"});
  const std::string text = HistoryText(history);
  // A missing stamp is written as twelve zeros, since a text with no stamp before its first item
  // is refused. The nameless problem still gets an empty PNN, because a PD is only accepted once a
  // problem has been opened. The page has no stamp either, so it needs no further T.
  EXPECT_EQ(text, "<T>000000000000</T><PNN>100</PNN><PO>Hill</PO><PD>100x</PD><PO>Hill</PO><P>40000</P><PR>0</PR>");
  History read;
  EXPECT_TRUE(ReadHistoryText(text, read));
}

TEST(HistoryTextTest, TypedAnglesAreEscapedAndStayReadable) {
  TestEnvironment env;
  History history;
  HistoryItem item;
  // Written as typed, the "</PD>" in the details would end the element early.
  item.Change("BP <140", "x & y </PD>", "200402181030", "Hill");
  history.problems.push_back(item);
  const std::string text = HistoryText(history);
  History read;
  ASSERT_TRUE(ReadHistoryText(text, read));
  EXPECT_EQ(read.problems[0].ShownNameAt("209912312359"), "BP <140");
  EXPECT_EQ(read.problems[0].ShownDetailsAt("209912312359"), "x & y </PD>");
}

TEST(HistoryTextTest, DamagedTextsFailAndLeaveTheHistoryAsItWas) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Error 475 is for a text that does not begin with a tag; the other malformed texts give 510,
  // and an unknown tag is named in its message.
  const Case cases[] = {
      {"x<T>200402181030</T>", "error 475"},
      {"<T>200402181030</X>", "error 510"},
      {"<T>200402181030</T><PNN>100a</PNN><PD>100b", "error 510"},  // cut short
      {"<T>200402181030</T><PN>100a</PN>", "error 510"},            // no problem yet
      {"<T>200402181030</T><PO>Hill</PO>", "error 510"},
      {"<T>200402181030</T><TD>100a</TD>", "error 510"},
      {"<T>2004O2181030</T>", "error 510"},                           // not digits
      {"<T>2004021810301</T>", "error 510"},                          // too long
      {"<T>30</T><PNN>100a</PNN>", "error 510"},                      // no stamp to complete
      {"<PNN>100a</PNN>", "error 510"},                               // no stamp at all
      {"<T>200402181030</T><PNN>199zz</PNN>", "error 510"},          // code beyond the text
      {"<T>200402181030</T><PNN>100a</PNN><PN>129x</PN>", "error 510"},
      {"<T>200402181030</T><P>-4</P>", "error 510"},
      {"<T>200402181030</T><P>1</P><PX>.tar.gz</PX>", "error 510"},
      {"<T>200402181030</T><P>1</P><PX>/etc</PX>", "error 510"},
      {"<T>200402181030</T><P>1</P><PR>7</PR>", "error 510"},
      {"<T>200402181030</T><ZZ>v</ZZ>", "Error in history ..  unrecognised tag 'ZZ' with element 'v'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestEnvironment env;
    env.ui.ExpectMessage(c.message);
    History history = SmallHistory();
    // The history starts out filled, so a reader that changed it before finding the damage would
    // be noticed.
    const std::string before = HistoryText(history);
    EXPECT_FALSE(ReadHistoryText(c.text, history));
    EXPECT_EQ(HistoryText(history), before);
  }
}

TEST(HistoryTextTest, VersionsAreComparedWithTheProgramsRecordVersion) {
  TestEnvironment env;
  // The record version is shared by the whole program, so the test sets its starting value here
  // and puts it back at the end.
  SetRecordVersion("2.0");
  History history;
  env.ui.ExpectMessage("is older than the one on this computer");
  EXPECT_TRUE(ReadHistoryText("<VERSION>1.0</VERSION>", history));
  env.ui.ExpectMessage("is newer than the one on this computer");
  // Reading a newer version succeeds and also raises the program's record version to 2.1, which is
  // why the same text raises no message the second time.
  EXPECT_TRUE(ReadHistoryText("<VERSION>2.1</VERSION>", history));
  EXPECT_EQ(RecordVersion(), "2.1");
  // Once raised, the same version asks nothing.
  EXPECT_TRUE(ReadHistoryText("<VERSION>2.1</VERSION>", history));
  SetRecordVersion("2.0");
}

// An entry with an empty name changes the details only.
HistoryEntry Entry(const char* stamp, const char* details) { return HistoryEntry{stamp, "", details, "Hill"}; }

TEST(HistoryMergeTest, CopiesCollapseOrAreAskedFor) {
  // Items that begin with this same entry are taken as copies of one problem. The stamps of the
  // entries below matter too: 1100, 1200 and 1300 decide which copy is the later one.
  const HistoryEntry first{"200402181030", "100Asthma", "", "Hill"};
  const HistoryEntry onDisk = Entry("200402181100", "100mild");
  const HistoryEntry atPractice = Entry("200402181200", "100severe");
  const HistoryEntry later = Entry("200402181300", "100settled");
  struct Case {
    const char* name;
    std::vector<HistoryItem> items;
    // Empty when the copies can be settled without asking; a question would then be unexpected.
    std::optional<Answer> answer;   // the divergence question's answer, when asked
    std::vector<std::size_t> kept;  // entry counts of the items kept, in order
    std::string lastDetails;        // of the first item kept
  };
  // Same stamp as first but another name, so it is a different problem and not a copy.
  const HistoryEntry other{"200402181030", "100Cough", "", "Hill"};
  // With counts 2 and 3, Yes keeps the 3 and No the 2. With 2 and 2 the last stamps decide: 1200
  // is later than 1100, so Yes keeps "severe". A copy whose entries all begin the other one goes
  // without a question.
  const std::vector<Case> cases = {
      {"equal copies: one stays", {Item({first, onDisk}), Item({first, onDisk})}, {}, {2}, "mild"},
      {"a prefix goes", {Item({first, onDisk, later}), Item({first, onDisk})}, {}, {3}, "settled"},
      {"the shorter goes wherever it is", {Item({first}), Item({first, atPractice})}, {}, {2}, "severe"},
      {"different items stay", {Item({first}), Item({other})}, {}, {1, 1}, ""},
      {"diverged, Yes keeps the longer", {Item({first, onDisk}), Item({first, atPractice, later})}, Answer::Yes, {3},
       "settled"},
      {"diverged, No keeps the other", {Item({first, onDisk}), Item({first, atPractice, later})}, Answer::No, {2},
       "mild"},
      {"diverged, equal counts, Yes keeps the later", {Item({first, onDisk}), Item({first, atPractice})}, Answer::Yes,
       {2}, "severe"},
      {"diverged, Cancel keeps both", {Item({first, onDisk}), Item({first, atPractice})}, Answer::Cancel, {2, 2},
       "mild"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEnvironment env;
    if (c.answer) env.ui.ExpectMessage("There has been a divergence of the history", *c.answer);
    std::vector<HistoryItem> items = c.items;
    // The far-future stamp makes the question describe each item with all its entries applied.
    MergeHistoryItems(items, "209912312359");
    std::vector<std::size_t> counts;
    for (const HistoryItem& item : items) counts.push_back(item.entries.size());
    EXPECT_EQ(counts, c.kept);
    EXPECT_EQ(items[0].DetailsAt("209912312359"), c.lastDetails);
  }
}

TEST(HistoryMergeTest, TheQuestionShowsBothItemsAsTheyStandNow) {
  TestEnvironment env;
  // Cancel keeps both items, so this test is only about the wording: each side shows its name, its
  // entry count and its latest details, in list order.
  env.ui.ExpectMessage("'Asthma' .. 2 entries in history \n\n'mild'\n*******************************\n\nAND ON "
                       "ANOTHER DISK\n\n*******************************\n'Asthma' .. 2 entries in history \n\n'severe'",
                       Answer::Cancel);
  const HistoryEntry first{"200402181030", "100Asthma", "", "Hill"};
  std::vector<HistoryItem> items = {Item({first, Entry("200402181100", "100mild")}),
                                    Item({first, Entry("200402181200", "100severe")})};
  MergeHistoryItems(items, "209912312359");
}

}  // namespace
}  // namespace lantern
