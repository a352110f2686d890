/*
 * Checks that a linked list which owns its nodes keeps head, tail and size right while nodes are
 * inserted, removed, unlinked and moved, and that destroying it also frees children and
 * attachments. Names joins the text1 of the nodes in order, so one string comparison covers the
 * whole sequence. Each test sets up a TestEnvironment before it makes any node.
 */
#include "document/doc_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace lantern {
namespace {

std::unique_ptr<DocNode> Node(std::string name) {
  auto node = std::make_unique<DocNode>();
  node->text1 = std::move(name);
  return node;
}

std::string Names(const DocList<DocNode>& list) {
  std::string names;
  for (const DocNode& node : list) names += node.text1;
  return names;
}

// Adds one to the caller's counter when destroyed. It holds a reference, so the counter must
// outlive the list.
class Counted final : public NodeAttachment {
 public:
  explicit Counted(int& deletions) : deletions_(deletions) {}
  ~Counted() override { ++deletions_; }

 private:
  int& deletions_;
};

TEST(DocListTest, ListOperationsKeepHeadTailAndSize) {
  testing::TestEnvironment env;
  DocList<DocNode> list;
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Last(), nullptr);

  DocNode* b = list.Append(Node("b"));
  DocNode* d = list.Append(Node("d"));
  // A null position means the front, so "bd" becomes "abd".
  list.InsertAfter(nullptr, Node("a"));
  DocNode* c = list.InsertAfter(b, Node("c"));
  // Here d is the tail, so the insertion must also move the tail to e.
  DocNode* e = list.InsertAfter(d, Node("e"));
  EXPECT_EQ(Names(list), "abcde");
  EXPECT_EQ(list.Size(), 5u);
  EXPECT_EQ(list.Last(), e);
  EXPECT_EQ(list.Before(c), b);
  EXPECT_EQ(list.Before(list.Head()), nullptr);
  EXPECT_EQ(list.FindIf([](const DocNode& node) { return node.text1 == "d"; }), d);

  EXPECT_TRUE(list.Remove(e));  // the tail: the tail moves back
  EXPECT_EQ(list.Last(), d);
  // Appending right after the tail was removed shows that d is properly the end: f must follow it.
  list.Append(Node("f"));
  EXPECT_EQ(Names(list), "abcdf");

  // Unlink hands ownership to the caller, so the node stays alive for the checks below.
  std::unique_ptr<DocNode> taken = list.Unlink(c);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Next(), nullptr);
  EXPECT_EQ(list.Unlink(taken.get()), nullptr);  // no longer in the list
  EXPECT_EQ(Names(list), "abdf");

  list.MoveToFront(d);
  EXPECT_EQ(Names(list), "dabf");
  // This takes out both the head d and the tail f, leaving one node that must serve as both.
  EXPECT_EQ(list.RemoveIf([](const DocNode& node) { return node.text1 != "a"; }), 3u);
  EXPECT_EQ(Names(list), "a");
  EXPECT_EQ(list.Last(), list.Head());
  EXPECT_EQ(list.Size(), 1u);

  DocList<DocNode> moved = std::move(list);
  EXPECT_TRUE(list.Empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  EXPECT_EQ(Names(moved), "a");
}

TEST(DocListTest, NodesOwnTheirAttachmentAndChildren) {
  testing::TestEnvironment env;
  int deletions = 0;
  {
    DocList<DocNode> list;
    DocNode* parent = list.Append(Node("p"));
    parent->attached = std::make_unique<Counted>(deletions);
    parent->children.Append(Node("x"))->attached = std::make_unique<Counted>(deletions);
    parent->children.Append(Node("y"));
    EXPECT_EQ(parent->created, "200403010905");
    EXPECT_EQ(parent->tagNumber, -1);
    EXPECT_FALSE(parent->marked);
  }
  // One deletion comes from the parent and one from its child x; y has no attachment.
  EXPECT_EQ(deletions, 2);
}

TEST(DocListTest, LongListsAreDeletedWithoutDeepRecursion) {
  testing::TestEnvironment env;
  DocList<DocNode> list;
  // If each node destroyed its successor, this many nested destructor calls could exhaust the
  // stack.
  for (int i = 0; i < 150000; ++i) list.Append(std::make_unique<DocNode>());
  EXPECT_EQ(list.Size(), 150000u);
  list.Clear();
  EXPECT_TRUE(list.Empty());
}

}  // namespace
}  // namespace lantern
