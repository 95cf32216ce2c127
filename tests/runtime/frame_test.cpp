// The wire frames: what a client writes is what the owner reads, and anything else is refused.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/frame.h"
#include "runtime/frame_reader.h"

namespace ketra::rt::wire {
namespace {

TEST(FrameTest, RequestsAndRepliesSurviveTheWireBitForBit) {
  const Request send{Kind::Send, 7, 0xFFFFFFFE, 0x0800, 0xFFFFFFFF, -2, 123456};
  const auto decoded = DecodeRequest(Encode(send).data());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, Kind::Send);
  EXPECT_EQ(decoded->seq, 7u);
  EXPECT_EQ(decoded->hwnd, 0xFFFFFFFEu);
  EXPECT_EQ(decoded->msg, 0x0800u);
  EXPECT_EQ(decoded->wParam, 0xFFFFFFFFu);
  EXPECT_EQ(decoded->lParam, -2);
  EXPECT_EQ(decoded->deadline, 123456u);

  const Reply reply{9, 42, 1816, -1};
  const auto back = DecodeReply(Encode(reply).data());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->seq, 9u);
  EXPECT_EQ(back->hwnd, 42u);
  EXPECT_EQ(back->status, 1816u);
  EXPECT_EQ(back->result, -1);
}

TEST(FrameTest, TheLayoutIsLittleEndianAtFixedOffsets) {
  const auto b = Encode(Request{Kind::Post, 0x01020304, 0x0A0B0C0D, 0x0800, 1, 0, 0});
  const std::uint8_t expected[kFrameSize] = {'K', 'M', 1, 2, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A, 0, 8, 0, 0,
                                             1,   0,   0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b.data(), expected, kFrameSize), 0);
}

TEST(FrameTest, MalformedRequestsAreRefused) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"bad magic", 0, 'X'},      {"bad magic 2", 1, 'X'},     {"unknown version", 2, 2},
      {"reply from a client", 3, 3}, {"unknown kind", 3, 9},   {"kind zero", 3, 0},
      {"reserved field set", 28, 1}, {"deadline on a post", 24, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = Encode(Request{Kind::Post, 1, 2, 3, 4, 5, 0});
    b[c.offset] = c.value;
    EXPECT_FALSE(DecodeRequest(b.data()));
  }
  auto reply = Encode(Reply{1, 2, 0, 0});
  EXPECT_FALSE(DecodeRequest(reply.data()));
  auto request = Encode(Request{Kind::Send, 1, 2, 3, 4, 5, 6});
  EXPECT_FALSE(DecodeReply(request.data()));
}

TEST(FrameReaderTest, CutsAStreamIntoFramesWhateverTheReadSizes) {
  std::vector<std::uint8_t> stream;
  for (std::uint32_t i = 0; i < 300; ++i) {
    const auto b = Encode(Request{Kind::Send, i, 5, 6, i, 0, 0});
    stream.insert(stream.end(), b.begin(), b.end());
  }
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{32}, std::size_t{1000}, stream.size()}) {
    SCOPED_TRACE(chunk);
    FrameReader reader;
    std::size_t fed = 0;
    std::uint32_t next = 0;
    Request r;
    while (next < 300) {
      auto space = reader.Space();
      ASSERT_FALSE(space.empty() && fed < stream.size() && !reader.HasBufferedBytes());
      const std::size_t n = std::min({chunk, space.size(), stream.size() - fed});
      std::memcpy(space.data(), stream.data() + fed, n);
      reader.Commit(n);
      fed += n;
      FrameReader::Result res;
      while ((res = reader.Next(&r)) == FrameReader::Result::Frame) ASSERT_EQ(r.seq, next++);
      ASSERT_EQ(res, FrameReader::Result::NeedMore);
    }
    EXPECT_FALSE(reader.HasBufferedBytes());
  }
}

TEST(FrameReaderTest, AGarbledFrameStopsTheStream) {
  FrameReader reader;
  auto b = Encode(Request{Kind::Send, 1, 5, 6, 0, 0, 0});
  b[2] = 77;
  auto space = reader.Space();
  std::memcpy(space.data(), b.data(), b.size());
  reader.Commit(b.size());
  Request r;
  EXPECT_EQ(reader.Next(&r), FrameReader::Result::Malformed);
}

}  // namespace
}  // namespace ketra::rt::wire
