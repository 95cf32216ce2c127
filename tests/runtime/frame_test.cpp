// The wire frames: what a client writes is what the owner reads, and anything else is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runtime/wire/frame.h"
#include "runtime/wire/frame_reader.h"

namespace ketra::rt::wire {
namespace {

// Checks the frame codec and the stream reader by encoding requests, replies and records, decoding
// them again and comparing the fields. Some tests also pin exact bytes, and others alter an
// encoded frame and expect the decoder to return nothing. The reader tests join encoded requests,
// with or without payloads, into one byte stream and feed it in pieces. Each piece goes through
// the same steps: take room from Space, copy bytes in, Commit the number copied, then call Next
// until it stops returning Frame. The tests share no state, since each builds its own frames and
// readers.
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
  // A post carries its deadline too: the owner drops it once that has passed.
  const auto post = DecodeRequest(Encode(Request{Kind::Post, 8, 3, 0x0800, 1, 0, 654321}).data());
  ASSERT_TRUE(post);
  EXPECT_EQ(post->deadline, 654321u);

  const Reply reply{9, 42, 1816, -1};
  const auto back = DecodeReply(Encode(reply).data());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->seq, 9u);
  EXPECT_EQ(back->hwnd, 42u);
  EXPECT_EQ(back->status, 1816u);
  EXPECT_EQ(back->result, -1);
}

// Version 2 carries every bit of wParam, lParam and the result; version 1 their low 32 bits, read
// back widened: wParam as unsigned, lParam and the result sign-extended.
TEST(FrameTest, EachVersionCarriesItsWidthOfParametersAndResult) {
  // Each value sent is paired with the value expected back, because in version 1 the two may
  // differ.
  struct Case {
    std::uint8_t version;
    WPARAM wParam, wParamBack;
    LPARAM lParam, lParamBack;
    LRESULT result, resultBack;
  };
  // In the third row 0x1FFFFFFFF keeps its low half 0xFFFFFFFF, which sign-extends to -1, while
  // -0x100000000 has a low half of 0 and comes back as 0. In the last row 0x180000000 keeps
  // 0x80000000: as a signed result that is INT32_MIN, whereas the same bits in wParam stay
  // positive.
  const Case cases[] = {
      {kVersion2, 0xFEDCBA9876543210u, 0xFEDCBA9876543210u, -0x123456789AB, -0x123456789AB, INT64_MIN, INT64_MIN},
      {kVersion2, 0x7FFFFFFF00000000u, 0x7FFFFFFF00000000u, INT64_MAX, INT64_MAX, 0x100000000, 0x100000000},
      {kVersion1, 0xFEDCBA9876543210u, 0x76543210u, 0x1FFFFFFFF, -1, -0x100000000, 0},
      {kVersion1, 0x80000000u, 0x80000000u, -2, -2, 0x180000000, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    for (const Kind kind : {Kind::Send, Kind::Post}) {
      // The version is assigned by name afterwards because it comes after the broadcast flag in
      // the positional order.
      Request request{kind, 1, 2, 3, c.wParam, c.lParam, 0};
      request.version = c.version;
      const auto bytes = Encode(request);
      ASSERT_EQ(bytes.size(), RequestSize(c.version));
      // RequestSizeOf gets no version and no length, only the bytes, so it has to find the size in
      // the frame itself. It must agree with what Encode produced, or a stream of mixed versions
      // would be cut in the wrong places.
      ASSERT_EQ(RequestSizeOf(bytes.data()), bytes.size());
      const auto back = DecodeRequest(bytes.data());
      ASSERT_TRUE(back);
      EXPECT_EQ(back->version, c.version);
      EXPECT_EQ(back->wParam, c.wParamBack);
      EXPECT_EQ(back->lParam, c.lParamBack);
    }
    Reply reply{1, 2, 0, c.result};
    reply.version = c.version;
    const auto back = DecodeReply(Encode(reply).data());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->version, c.version);
    EXPECT_EQ(back->result, c.resultBack);
    // The fields not set here keep their defaults, and a record made that way must still be one
    // the decoder accepts.
    Record record;
    record.version = c.version;
    record.wParam = c.wParam;
    record.lParam = c.lParam;
    record.result = c.result;
    const auto recordBytes = Encode(record);
    ASSERT_EQ(recordBytes.size(), RecordSize(c.version));
    const auto recordBack = DecodeRecord(recordBytes.data());
    ASSERT_TRUE(recordBack);
    EXPECT_EQ(recordBack->wParam, c.wParamBack);
    EXPECT_EQ(recordBack->lParam, c.lParamBack);
    EXPECT_EQ(recordBack->result, c.resultBack);
  }
}

// Round trips alone would still pass if encoder and decoder changed their layout together, so the
// bytes are spelled out here. A failure means that peers built with the earlier layout could no
// longer be understood.
TEST(FrameTest, TheLayoutIsLittleEndianAtFixedOffsets) {
  // The four bytes of seq and of hwnd all differ, so a swapped byte order cannot go unnoticed.
  const auto v1 = Encode(Request{Kind::Post, 0x01020304, 0x0A0B0C0D, 0x0800, 1, 0, 0, false, kVersion1});
  // Version 1 puts seq at 4, hwnd at 8, msg at 12, wParam at 16, lParam at 20, the deadline at 24
  // and the flags at 28. The message 0x0800 therefore appears as 0, 8, 0, 0.
  const std::uint8_t expected[kFrameSize] = {'K', 'M', 1, 2, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A, 0, 8, 0, 0,
                                             1,   0,   0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0};
  ASSERT_EQ(v1.size(), kFrameSize);
  EXPECT_EQ(std::memcmp(v1.data(), expected, kFrameSize), 0);
  // Version 2: the same header, then 64-bit wParam and lParam, deadline, flags, payload size, reserved.
  const auto v2 = Encode(Request{Kind::Post, 0x01020304, 0x0A0B0C0D, 0x0800, 0x0102030405060708u, -2, 0x11223344});
  // wParam starts at 16 and lParam at 24, where -2 becomes 0xFE followed by seven 0xFF bytes. The
  // deadline is at 32, the flags at 36, the payload size at 40 and the reserved word at 44.
  const std::uint8_t expected2[kRequestSizeV2] = {
      'K',  'M',  2,    2,    4,    3,    2,    1,    0x0D, 0x0C, 0x0B, 0x0A, 0,    8,    0,    0,
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0x44, 0x33, 0x22, 0x11, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
  ASSERT_EQ(v2.size(), kRequestSizeV2);
  EXPECT_EQ(std::memcmp(v2.data(), expected2, kRequestSizeV2), 0);
}

// A data message's request carries its tag in lParam and its payload's size at 40, whatever the
// size: the reader, not the decoder, refuses one over the limit.
TEST(FrameTest, DataRequestsCarryTheirPayloadSize) {
  // The sizes are an empty payload, a small one, the first size over the limit and the largest the
  // 32-bit field can hold.
  for (const std::uint32_t size : {0u, 5u, static_cast<std::uint32_t>(kDataLimit) + 1, 0xFFFFFFFFu}) {
    SCOPED_TRACE(size);
    Request request{Kind::Send, 9, 10, WM_COPYDATA, 11, -12, 0};
    request.data = true;
    request.payloadSize = size;
    const auto bytes = Encode(request);
    // Equality, not a bit test: no other flag may be set in this byte.
    EXPECT_EQ(bytes[36], kFlagData);
    std::uint32_t announced = 0;
    // Builds the number from the highest byte down, so the check does not depend on the host's
    // byte order. For size 5 the bytes are 5, 0, 0, 0: the first three steps leave 0 and the last
    // one adds 5.
    for (int i = 3; i >= 0; --i) announced = announced << 8 | bytes[40 + static_cast<std::size_t>(i)];
    EXPECT_EQ(announced, size);
    const auto back = DecodeRequest(bytes.data());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->data);
    EXPECT_EQ(back->payloadSize, size);
    EXPECT_EQ(back->lParam, -12);
  }
}

// A notification's flag travels on a version 2 SEND, alone or with the broadcast flag; the
// encoder never puts it where the decoder would refuse it.
TEST(FrameTest, NotificationsTravelOnlyOnPlainSendsOfVersion2) {
  for (const bool broadcast : {false, true}) {
    SCOPED_TRACE(broadcast);
    Request request{Kind::Send, 9, 10, WM_USER, 11, -12, 0, broadcast};
    request.notify = true;
    const auto bytes = Encode(request);
    // The byte must hold exactly the flags asked for, so notify neither hides the broadcast flag
    // nor brings it along.
    EXPECT_EQ(bytes[36], kFlagNotify | (broadcast ? kFlagBroadcast : 0));
    const auto back = DecodeRequest(bytes.data());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->notify);
    EXPECT_EQ(back->broadcast, broadcast);
    EXPECT_EQ(back->lParam, -12);
  }
  // Asked for where it does not belong, the flag is left out rather than making a frame the
  // owner would refuse.
  Request post{Kind::Post, 1, 2, WM_USER, 0, 0, 0};
  post.notify = true;
  Request old{Kind::Send, 1, 2, WM_USER, 0, 0, 0, false, kVersion1};
  old.notify = true;
  // The post fails the condition on the kind and the other request the condition on the version.
  // Both must still decode, which shows that only the flag was dropped and not the request.
  for (const Request& r : {post, old}) {
    const auto back = DecodeRequest(Encode(r).data());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->notify);
  }
}

// The loops encode a fresh frame for each case and change one byte of it, so a refusal can be put
// down to that byte and damage does not pile up from case to case.
TEST(FrameTest, MalformedRequestsAreRefused) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  };
  // Byte 2 is the version and byte 3 the kind. Kind 3 is a reply, a known kind but not one a
  // client may send. The flags are at 28 because these frames are version 1.
  const Case cases[] = {
      {"bad magic", 0, 'X'},      {"bad magic 2", 1, 'X'},     {"unknown version", 2, 3},
      {"version zero", 2, 0},     {"reply from a client", 3, 3}, {"unknown kind", 3, 9},
      {"kind zero", 3, 0},        {"unknown flag set", 28, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = Encode(Request{Kind::Post, 1, 2, 3, 4, 5, 0, false, kVersion1});
    b[c.offset] = c.value;
    EXPECT_FALSE(DecodeRequest(b.data()));
  }
  // Version 2: the flags move to 36; the payload size and the reserved word must be 0.
  for (const auto& [what, offset] : {std::pair{"unknown flag set", 36u}, std::pair{"a payload size", 40u},
                                     std::pair{"a payload size, high byte", 43u}, std::pair{"reserved set", 47u}}) {
    SCOPED_TRACE(what);
    auto b = Encode(Request{Kind::Send, 1, 2, 3, 4, 5, 0});
    // Proves that the untouched frame is accepted, so the refusal below comes from the changed
    // byte.
    ASSERT_TRUE(DecodeRequest(b.data()));
    // At offset 43 this makes the payload size 0x02000000, which a decoder looking only at the low
    // bytes would miss.
    b[offset] = 2;
    EXPECT_FALSE(DecodeRequest(b.data()));
  }
  // The data flag: on a version 2 SEND of WM_COPYDATA only.
  struct DataCase {
    const char* what;
    Kind kind;
    std::uint32_t msg;
    std::uint8_t version;
  };
  // Each case breaks one of the three conditions (kind, message, version) and meets the other two.
  for (const DataCase& c : {DataCase{"data on a post", Kind::Post, WM_COPYDATA, kVersion2},
                            DataCase{"data on another message", Kind::Send, WM_USER, kVersion2},
                            DataCase{"data in version 1", Kind::Send, WM_COPYDATA, kVersion1}}) {
    SCOPED_TRACE(c.what);
    auto b = Encode(Request{c.kind, 1, 2, c.msg, 4, 5, 0, false, c.version});
    // The flag is set in the finished bytes, at 28 in version 1 and 36 in version 2, so that the
    // decoder is what gets tested, whatever the encoder would do with such a request.
    b[c.version == kVersion1 ? 28 : 36] |= static_cast<std::uint8_t>(kFlagData);
    EXPECT_FALSE(DecodeRequest(b.data()));
  }
  // The notification flag: on a version 2 SEND that is no data message only.
  for (const DataCase& c : {DataCase{"notify on a post", Kind::Post, WM_USER, kVersion2},
                            DataCase{"notify on a watch", Kind::Watch, 0, kVersion2},
                            DataCase{"notify on a data message", Kind::Send, WM_COPYDATA, kVersion2},
                            DataCase{"notify in version 1", Kind::Send, WM_USER, kVersion1}}) {
    SCOPED_TRACE(c.what);
    Request request{c.kind, 1, 2, c.msg, 0, 0, 0, false, c.version};
    // Makes the WM_COPYDATA case a proper data message with an empty payload, so that the notify
    // flag on top of it is the only thing wrong.
    request.data = c.msg == WM_COPYDATA;
    auto b = Encode(request);
    ASSERT_TRUE(DecodeRequest(b.data()));
    // Setting request.notify instead would not do, because the encoder leaves the flag out where
    // it does not belong.
    b[c.version == kVersion1 ? 28 : 36] |= static_cast<std::uint8_t>(kFlagNotify);
    EXPECT_FALSE(DecodeRequest(b.data()));
  }
  auto watch = Encode(Request{Kind::Watch, 1, 2, 0, 0, 0, 0, false, kVersion1});
  // The deadline is at 24 in version 1 and at 32 in version 2, hence the two offsets used for the
  // watches.
  watch[24] = 1;
  EXPECT_FALSE(DecodeRequest(watch.data())) << "a deadline on a watch";
  auto watch2 = Encode(Request{Kind::Watch, 1, 2, 0, 0, 0, 0});
  watch2[32] = 1;
  EXPECT_FALSE(DecodeRequest(watch2.data())) << "a deadline on a watch of version 2";
  // The two decoders must not accept each other's frames, even when these are complete and
  // unaltered.
  auto reply = Encode(Reply{1, 2, 0, 0});
  EXPECT_FALSE(DecodeRequest(reply.data()));
  auto request = Encode(Request{Kind::Send, 1, 2, 3, 4, 5, 6});
  EXPECT_FALSE(DecodeReply(request.data()));
}

// The broadcast flag and WATCH travel; a WATCH carries nothing but its window.
TEST(FrameTest, BroadcastFlagAndWatchRequests) {
  // The flag valid says whether the decoder accepts what the encoder made of the request. The
  // encoder writes a message or parameter on a WATCH or HUNG as given, so refusing those is left
  // to the decoder.
  struct Case {
    const char* what;
    Request request;
    bool valid;
  };
  Request broadcastPost{Kind::Post, 7, 9, 0x0800, 2, -1, 0};
  broadcastPost.broadcast = true;
  Request broadcastWatch{Kind::Watch, 1, 9, 0, 0, 0, 0};
  broadcastWatch.broadcast = true;  // the encoder leaves the flag off a WATCH
  Request broadcastHung{Kind::Hung, 3, 9, 0, 0, 0, 0};
  broadcastHung.broadcast = true;  // ... and off a HUNG
  const Case cases[] = {
      {"broadcast post", broadcastPost, true},
      {"watch", Request{Kind::Watch, 1, 9, 0, 0, 0, 0}, true},
      {"watch of a broadcast", broadcastWatch, true},
      {"watch with a message", Request{Kind::Watch, 1, 9, 0x0800, 0, 0, 0}, false},
      {"watch with a wParam", Request{Kind::Watch, 1, 9, 0, 1, 0, 0}, false},
      {"watch with an lParam", Request{Kind::Watch, 1, 9, 0, 0, -1, 0}, false},
      {"hung question", Request{Kind::Hung, 3, 9, 0, 0, 0, 0}, true},
      {"hung question of a broadcast", broadcastHung, true},
      {"hung question with a message", Request{Kind::Hung, 3, 9, 0x0800, 0, 0, 0}, false},
      {"hung question with an lParam", Request{Kind::Hung, 3, 9, 0, 0, 5, 0}, false},
      {"hung question of version 1", Request{Kind::Hung, 3, 9, 0, 0, 0, 0, false, kVersion1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = Encode(c.request);
    const auto back = DecodeRequest(bytes.data());
    ASSERT_EQ(back.has_value(), c.valid);
    if (!back) continue;
    EXPECT_EQ(back->kind, c.request.kind);
    // The flag is expected back only on the post. The WATCH and HUNG that asked for it decode
    // without it, which is why those two cases count as valid.
    EXPECT_EQ(back->broadcast, c.request.broadcast && c.request.kind == Kind::Post);
    EXPECT_EQ(back->msg, c.request.msg);
    EXPECT_EQ(back->lParam, c.request.lParam);
  }
  // A WATCH with the broadcast flag set by hand is refused: its flags must be 0.
  auto flagged = Encode(Request{Kind::Watch, 1, 9, 0, 0, 0, 0});
  flagged[28] = 1;
  EXPECT_FALSE(DecodeRequest(flagged.data()));
}

// The values fill the high bits of their fields, so a field that is cut short or widened with the
// wrong sign shows up.
TEST(FrameTest, RecordsRoundTripAndRefuseWhatIsNoRecord) {
  Record r;
  r.notShown = 0xFFFFFFFF;
  r.hwnd = 0xFFFFFFFE;
  r.msg = 0x10010;
  // Fits in 32 bits, as lParam and result do, so version 1 returns it unchanged. It must come back
  // as 0x80000000 and not sign-extended.
  r.wParam = 0x80000000;
  r.lParam = -2;
  r.result = -3;
  r.senderPid = 4194304;
  // The time and the procNs value keep all 64 bits even in version 1, unlike the parameters and
  // the result.
  r.timeUs = 0x0123456789ABCDEFull;
  r.procNs = 0xFEDCBA9876543210ull;
  r.how = How::Broadcast;
  r.send = true;
  // Fifteen characters and the terminator make 16 bytes. The copy below takes kProgramSize bytes
  // from this array, so that constant must not exceed 16.
  const char name[] = "fifteen-chars!!";
  std::memcpy(r.program.data(), name, kProgramSize);
  r.version = kVersion1;
  const auto bytes = Encode(r);
  const auto back = DecodeRecord(bytes.data());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->notShown, r.notShown);
  EXPECT_EQ(back->hwnd, r.hwnd);
  EXPECT_EQ(back->msg, r.msg);
  EXPECT_EQ(back->wParam, r.wParam);
  EXPECT_EQ(back->lParam, r.lParam);
  EXPECT_EQ(back->result, r.result);
  EXPECT_EQ(back->senderPid, r.senderPid);
  EXPECT_EQ(back->timeUs, r.timeUs);
  EXPECT_EQ(back->procNs, r.procNs);
  EXPECT_EQ(back->how, How::Broadcast);
  EXPECT_TRUE(back->send);
  EXPECT_EQ(back->program, r.program);

  struct Bad {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  };
  // Byte 48 combines two fields: the top bit marks a send and the lower bits hold how. So 0x80 is
  // how 0 with the mark, 5 is an unknown how without it, and 0x85 the same unknown how with it.
  const Bad bad[] = {{"bad magic", 0, 'X'}, {"a reply", 3, 3}, {"a closing record that says it is a send", 48, 0x80}, {"unknown how", 48, 5},
                     {"unknown how of a send", 48, 0x85}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    // Works on a copy, so each case has a single wrong byte.
    auto broken = bytes;
    broken[b.offset] = b.value;
    EXPECT_FALSE(DecodeRecord(broken.data()));
  }
}

TEST(FrameReaderTest, CutsAStreamIntoFramesWhateverTheReadSizes) {
  std::vector<std::uint8_t> stream;
  for (std::uint32_t i = 0; i < 300; ++i) {
    // The index goes into seq, so a lost, repeated or reordered frame breaks the count below.
    const auto b = Encode(Request{Kind::Send, i, 5, 6, i, 0, 0});
    stream.insert(stream.end(), b.begin(), b.end());
  }
  // One byte at a time splits every frame at every position, 7 leaves frames cut at shifting
  // places, and the large pieces bring many frames in one read.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{32}, std::size_t{1000}, stream.size()}) {
    SCOPED_TRACE(chunk);
    FrameReader reader;
    std::size_t fed = 0;
    std::uint32_t next = 0;
    Request r;
    while (next < 300) {
      auto space = reader.Space();
      // An empty reader must offer room while the stream still has bytes, or the loop could never
      // move on.
      ASSERT_FALSE(space.empty() && fed < stream.size() && !reader.HasBufferedBytes());
      // The piece is limited by the chunk, by the room offered and by what is left. With a chunk
      // of 1000 and 400 bytes left, 400 are copied.
      const std::size_t n = std::min({chunk, space.size(), stream.size() - fed});
      std::memcpy(space.data(), stream.data() + fed, n);
      reader.Commit(n);
      fed += n;
      FrameReader::Result res;
      while ((res = reader.Next(&r)) == FrameReader::Result::Frame) ASSERT_EQ(r.seq, next++);
      // One commit may complete several frames, so Next is called until it has no more. Ending on
      // anything but NeedMore means the reader rejected a good stream.
      ASSERT_EQ(res, FrameReader::Result::NeedMore);
    }
    EXPECT_FALSE(reader.HasBufferedBytes());
  }
}

// Data messages mixed with plain sends, fed in pieces of any size: each payload comes out whole
// with its request, and the frames around it are untouched.
TEST(FrameReaderTest, GathersPayloadsAcrossReadsBetweenFrames) {
  // The empty payload puts the next frame directly behind its request, and 200'000 bytes exceed
  // the 65'536 chunk, so that payload must be gathered over several reads.
  const std::size_t sizes[] = {3, 0, 200'000, 1};
  std::vector<std::uint8_t> stream;
  std::uint32_t seq = 0;
  for (const std::size_t size : sizes) {
    Request data{Kind::Send, seq++, 5, WM_COPYDATA, 0, static_cast<LPARAM>(size), 0};
    data.data = true;
    data.payloadSize = static_cast<std::uint32_t>(size);
    const auto b = Encode(data);
    stream.insert(stream.end(), b.begin(), b.end());
    // The pattern depends on position and size: for size 3 it runs 3, 10, 17. Bytes shifted by
    // one, or taken from another payload, do not match.
    for (std::size_t i = 0; i < size; ++i) stream.push_back(static_cast<std::uint8_t>(i * 7 + size));
    const auto plain = Encode(Request{Kind::Send, seq++, 5, 6, 0, 0, 0});
    stream.insert(stream.end(), plain.begin(), plain.end());
  }
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{50}, std::size_t{65'536}, stream.size()}) {
    SCOPED_TRACE(chunk);
    FrameReader reader;
    std::size_t fed = 0;
    std::uint32_t next = 0;
    Request r;
    // Each size adds two requests, a data message and a plain send, so the four sizes give 8
    // frames.
    while (next < 2 * std::size(sizes)) {
      auto space = reader.Space();
      ASSERT_FALSE(space.empty());
      const std::size_t n = std::min({chunk, space.size(), stream.size() - fed});
      // Without this check a reader that wants more than the stream holds would keep the loop
      // running for ever with n at 0.
      ASSERT_GT(n, 0u) << "the reader waits for bytes the stream does not have";
      std::memcpy(space.data(), stream.data() + fed, n);
      reader.Commit(n);
      fed += n;
      FrameReader::Result res;
      while ((res = reader.Next(&r)) == FrameReader::Result::Frame) {
        ASSERT_EQ(r.seq, next++);
        ASSERT_EQ(r.data, r.msg == WM_COPYDATA);
        if (!r.data) continue;
        // Data messages have the even sequence numbers, so halving one gives its index: seq 4
        // belongs to sizes[2], the 200'000 bytes.
        const std::size_t size = sizes[r.seq / 2];
        // The payload is that of the frame Next has just returned, and it is compared here before
        // Next is called again.
        const auto payload = reader.Payload();
        ASSERT_EQ(payload.size(), size);
        for (std::size_t i = 0; i < size; ++i) {
          ASSERT_EQ(payload[i], static_cast<std::uint8_t>(i * 7 + size)) << "byte " << i;
        }
      }
      ASSERT_EQ(res, FrameReader::Result::NeedMore);
    }
    EXPECT_FALSE(reader.HasBufferedBytes());
  }
}

TEST(FrameReaderTest, APayloadOverTheLimitIsRefusedUnread) {
  FrameReader reader;
  Request data{Kind::Send, 4, 5, WM_COPYDATA, 0, 0, 0};
  data.data = true;
  // The smallest size that must be refused.
  data.payloadSize = static_cast<std::uint32_t>(kDataLimit) + 1;
  const auto b = Encode(data);
  auto space = reader.Space();
  // Only the request is fed and not one byte of payload, so the refusal has to come from the
  // announced size. The copy relies on a new reader offering room for at least one whole request.
  std::memcpy(space.data(), b.data(), b.size());
  reader.Commit(b.size());
  Request r;
  ASSERT_EQ(reader.Next(&r), FrameReader::Result::TooLarge);
  // The request is filled in even though it is refused, so the caller can tell which one it was.
  EXPECT_EQ(r.seq, 4u);
}

TEST(FrameReaderTest, AGarbledFrameStopsTheStream) {
  FrameReader reader;
  auto b = Encode(Request{Kind::Send, 1, 5, 6, 0, 0, 0});
  // Byte 2 is the version, and 77 is none the decoder knows. The reader must report the frame as
  // malformed and not wait for more bytes.
  b[2] = 77;
  auto space = reader.Space();
  std::memcpy(space.data(), b.data(), b.size());
  reader.Commit(b.size());
  Request r;
  EXPECT_EQ(reader.Next(&r), FrameReader::Result::Malformed);
}

}  // namespace
}  // namespace ketra::rt::wire
