/*
 * Exercises Queue through its one-entry buffer: callers put a value there before Append, Insert or
 * Find, and check results by return value, Count and Error code.
 */
#include "platform/base/queues.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

TEST(Queue, FetchOutOfRangeGivesCode30) {
  Queue<int> q;
  EXPECT_FALSE(q.Fetch(1));
  EXPECT_EQ(q.Error().code, 30);
  q.buffer = 7;
  ASSERT_TRUE(q.Append());
  EXPECT_TRUE(q.Fetch(1));
  EXPECT_EQ(q.buffer, 7);
  EXPECT_EQ(q.Error().code, 0);
  // Positions start at 1, so with one entry both 0 and 2 are out of range.
  EXPECT_FALSE(q.Fetch(0));
  EXPECT_FALSE(q.Fetch(2));
}

TEST(Queue, InsertKeepsKeyOrderAndDeleteRemovesTheFetchedEntry) {
  Queue<std::string> q;
  auto less = [](const std::string& a, const std::string& b) { return a < b; };
  for (const char* s : {"m", "c", "x", "a"}) {
    q.buffer = s;
    ASSERT_TRUE(q.Insert(less));
  }
  ASSERT_EQ(q.Count(), 4);
  EXPECT_EQ(q[1], "a");
  EXPECT_EQ(q[4], "x");
  // Find compares entries with the buffer and leaves its match fetched, which is what Delete then
  // removes.
  q.buffer = "m";
  ASSERT_TRUE(q.Find([](const std::string& a, const std::string& b) { return a == b; }));
  ASSERT_TRUE(q.Delete());
  EXPECT_EQ(q.Count(), 3);
  EXPECT_FALSE(q.Delete());  // nothing fetched any more
  q.buffer = "zz";
  EXPECT_FALSE(q.Find([](const std::string& a, const std::string& b) { return a == b; }));
  EXPECT_EQ(q.Error().code, 30);
}

TEST(Queue, RefusesThe65536thAppendWithCode8) {
  Queue<char> q;
  // The queue must take all 65535 entries before the next Append is refused.
  for (long i = 0; i < Queue<char>::kMaxEntries; ++i) ASSERT_TRUE(q.Append());
  EXPECT_FALSE(q.Append());
  EXPECT_EQ(q.Error().code, 8);
  EXPECT_EQ(q.Count(), 65535);
  q.Free();
  EXPECT_EQ(q.Count(), 0);
}

}  // namespace
}  // namespace quillet
