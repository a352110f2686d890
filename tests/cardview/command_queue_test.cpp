/*
 * Pins down how the queue hands out commands in arrival order and how TakeCardCommand filters
 * them. Heads that are not card commands are dropped and logged, so they cannot block later ones.
 * The log is never passed to the queue, so each test that reads it creates it before any command
 * is taken.
 */
#include "cardview/command_queue.h"

#include <gtest/gtest.h>

#include "platform/fake/recording_log.h"

namespace lantern {
namespace {

TEST(CommandQueueTest, FirstInFirstOutWithAnEmptyHeadWhenEmpty) {
  CommandQueue queue;
  EXPECT_EQ(queue.Head(), "");
  queue.RemoveHead();  // nothing to remove: no fault
  queue.Append("CommandThinketA");
  queue.Append("CommandThinketB");
  EXPECT_EQ(queue.Head(), "CommandThinketA");
  queue.RemoveHead();
  EXPECT_EQ(queue.Head(), "CommandThinketB");
  EXPECT_EQ(queue.Size(), 1u);
}

TEST(CommandQueueTest, HeadsTheCardCommandsNeverTakeAreRemovedAndLoggedNotLeftBlocking) {
  RecordingLog log;
  CommandQueue queue;
  queue.Append("/page/CommandThinketEditTextNow");
  queue.Append("CommandThinketImageEdit12");
  queue.Append("no command word at all");
  queue.Append("/tok/card/CommandThinketNEWCARD");
  queue.Append("CommandThinketEDITELEMENT4");  // upper-case words are card commands
  queue.Append("CommandThinketSETTEXTsee CommandThinketEdit later");

  // One call discards the first three heads, one log line each, then returns the fourth without
  // its "/tok/card/" prefix.
  EXPECT_EQ(queue.TakeCardCommand(), "CommandThinketNEWCARD");
  EXPECT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(queue.TakeCardCommand(), "CommandThinketEDITELEMENT4");
  // The dialog word inside an argument is data: the command runs.
  EXPECT_EQ(queue.TakeCardCommand(), "CommandThinketSETTEXTsee CommandThinketEdit later");
  // A drained queue gives nullopt and adds no log line, so the count stays at 3.
  EXPECT_EQ(queue.TakeCardCommand(), std::nullopt);
  EXPECT_TRUE(queue.Empty());
  // ASSERT stops the test here, since indexing a shorter list below would be out of range.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines[0].find("CommandThinketEditTextNow"), std::string::npos);
  EXPECT_NE(log.lines[2].find("no command word at all"), std::string::npos);
}

TEST(CommandQueueTest, LoggedCommandsStayOneShortPrintableLine) {
  RecordingLog log;
  CommandQueue queue;
  queue.Append("CommandThinketEdit\n\r\x01" + std::string(100000, 'x'));
  EXPECT_EQ(queue.TakeCardCommand(), std::nullopt);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].find('\n'), std::string::npos);
  // The doubled backslashes match literal text: byte 0x0A is logged as the four characters \x0A.
  EXPECT_NE(log.lines[0].find("\\x0A\\x0D\\x01"), std::string::npos);
  EXPECT_LT(log.lines[0].size(), 300u);
}

}  // namespace
}  // namespace lantern
