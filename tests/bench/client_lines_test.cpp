#include "clients/client_lines.h"

#include <gtest/gtest.h>

namespace ketra::bench {
namespace {

TEST(ClientLines, RecordsSurviveFormatAndParse) {
  const RepLine rep{2000, 1'000'000'000'000, 1'000'050'000'000, 21'000, 40'500, 1'200'000};
  const auto parsedRep = ParseRepLine(Format(rep));
  ASSERT_TRUE(parsedRep);
  EXPECT_EQ(parsedRep->count, rep.count);
  EXPECT_EQ(parsedRep->startNs, rep.startNs);
  EXPECT_EQ(parsedRep->endNs, rep.endNs);
  EXPECT_EQ(parsedRep->p50Ns, rep.p50Ns);
  EXPECT_EQ(parsedRep->p99Ns, rep.p99Ns);
  EXPECT_EQ(parsedRep->maxNs, rep.maxNs);
  EXPECT_DOUBLE_EQ(parsedRep->Seconds(), 0.05);

  const PostLine post{10'000, 9'000, 1'000, 5, 7};
  const auto parsedPost = ParsePostLine(Format(post));
  ASSERT_TRUE(parsedPost);
  EXPECT_EQ(parsedPost->written, 10'000u);
  EXPECT_EQ(parsedPost->queued, 9'000u);
  EXPECT_EQ(parsedPost->refused, 1'000u);
  EXPECT_EQ(parsedPost->startNs, 5);
  EXPECT_EQ(parsedPost->endNs, 7);
}

TEST(ClientLines, MalformedOrInsaneLinesAreRefused) {
  const char* reps[] = {
      "",                          "rep",
      "rep 10 1 2 3 4",            // a field missing
      "rep 10 1 2 3 4 5 6",        // one too many
      "rep 10 1 2 3 4 x",          // not a number
      "post 10 1 2 3 4 5",         // another record
      "rep 10 5 4 1 2 3",          // ends before it starts
      "rep 10 1 2 3 2 5",          // p50 above p99
      "rep 10 1 2 1 5 4",          // p99 above max
      "rep 10 1 2 -1 2 3",         // negative latency
      "ready",
  };
  for (const char* line : reps) EXPECT_FALSE(ParseRepLine(line)) << line;
  const char* posts[] = {
      "post 10 9 1 5",             // a field missing
      "post 10 9 2 5 7",           // queued + refused != written
      "post 10 10 0 7 5",          // ends before it starts
      "rep 10 10 0 5 7",
  };
  for (const char* line : posts) EXPECT_FALSE(ParsePostLine(line)) << line;
}

}  // namespace
}  // namespace ketra::bench
