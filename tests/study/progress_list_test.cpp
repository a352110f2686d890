// The progress list keeps a card's entries together whatever order they
// arrive in, finds them by chapter, card and connect, and never leaves
// NextDue pointing at a removed entry.
#include "study/progress_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lantern {
namespace {

ProgressEntry Entry(std::string chapter, std::string card, std::int32_t connect) {
  return {std::move(chapter), std::move(card), connect, 10, 100, false};
}

std::vector<std::string> Order(const ProgressList& list) {
  std::vector<std::string> order;
  for (const ProgressEntry* entry : list.InOrder()) {
    order.push_back(entry->chapter + ":" + entry->card + ":" + std::to_string(entry->connect));
  }
  return order;
}

TEST(ProgressList, AppendGroupsByCardAndInsertFrontLeadsItsBlock) {
  ProgressList list;
  list.Append(Entry("A", "3", 2));
  list.Append(Entry("A", "5", 2));
  list.Append(Entry("B", "1", 2));
  list.Append(Entry("A", "3", 4));  // a card met again joins its block
  list.InsertFront(Entry("A", "3", 6));
  list.InsertFront(Entry("A", "7", 2));  // a new card leads its chapter
  list.InsertFront(Entry("C", "1", 2));  // a new chapter leads the list
  EXPECT_EQ(Order(list), (std::vector<std::string>{"C:1:2", "A:7:2", "A:3:6", "A:3:2", "A:3:4", "A:5:2", "B:1:2"}));
  EXPECT_EQ(list.Size(), 7u);

  EXPECT_EQ(list.Find("A", "3", 4)->connect, 4);
  EXPECT_EQ(list.Find("A", "3", -1)->connect, 6);
  EXPECT_EQ(list.Find("A", "", 2)->card, "7");
  EXPECT_EQ(list.Find("", "1", 2)->chapter, "C");
  EXPECT_EQ(list.Find("", "", -1)->chapter, "C");
  EXPECT_EQ(list.Find("B", "3", -1), nullptr);
  EXPECT_EQ(list.Find("D", "", -1), nullptr);
}

TEST(ProgressList, RemovalsClearNextDueAndDropEmptyBlocks) {
  ProgressList list;
  ProgressEntry* first = list.Append(Entry("A", "1", 2));
  ProgressEntry* second = list.Append(Entry("A", "1", 4));
  list.Append(Entry("B", "1", 2));
  list.SetNextDue(second);
  EXPECT_TRUE(list.Remove(first));
  EXPECT_EQ(list.NextDue(), second);
  EXPECT_FALSE(list.Remove(nullptr));
  EXPECT_TRUE(list.Remove(second));
  EXPECT_EQ(list.NextDue(), nullptr);
  EXPECT_EQ(list.FindChapter("A"), nullptr);

  ProgressEntry* b = list.Find("B", "1", 2);
  list.SetNextDue(b);
  EXPECT_EQ(list.RemoveChapter("B"), 1u);
  EXPECT_EQ(list.NextDue(), nullptr);
  EXPECT_TRUE(list.Empty());

  ProgressEntry other = Entry("A", "1", 2);
  EXPECT_FALSE(list.Remove(&other));
}

TEST(ProgressList, RenumberCardsRenamesDropsAndJoins) {
  ProgressList list;
  list.Append(Entry("A", "1", 2));
  list.Append(Entry("A", "2", 2));
  ProgressEntry* three = list.Append(Entry("A", "3", 2));
  list.Append(Entry("A", "3", 4));
  list.Append(Entry("B", "2", 2));
  list.SetNextDue(three);
  // Cards 1, 2, 3 become 1, 3, 2, but the mapping lacks card 2: deleted.
  list.RenumberCards("A", {{"1", "1"}, {"3", "2"}});
  EXPECT_EQ(Order(list), (std::vector<std::string>{"A:1:2", "A:2:2", "A:2:4", "B:2:2"}));
  EXPECT_EQ(list.NextDue(), three);
  EXPECT_EQ(three->card, "2");
  EXPECT_EQ(list.Size(), 4u);

  // Two cards that end with one number are joined, in list order.
  list.RenumberCards("A", {{"1", "9"}, {"2", "9"}});
  EXPECT_EQ(Order(list), (std::vector<std::string>{"A:9:2", "A:9:2", "A:9:4", "B:2:2"}));
  list.RenumberCards("A", {});
  EXPECT_EQ(Order(list), (std::vector<std::string>{"B:2:2"}));
  EXPECT_EQ(list.NextDue(), nullptr);
}

}  // namespace
}  // namespace lantern
