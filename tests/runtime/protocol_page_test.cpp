// docs/protocol.md is the contract for clients written without our runtime: these tests read the
// page itself (its path comes from the build) and hold the code to it. The worked example's
// bytes must decode to the values its lines state, the frame tables must give each field's
// real offset and size, and the constants and error numbers must be the code's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/wire/frame.h"
#include "runtime/wire/frame_reader.h"
#include "runtime/monitor/monitor_list.h"
#include "runtime/post/post_bound.h"
#include "runtime/base/types.h"
#include "monitor/message_names.h"

namespace ketra::rt {
namespace {

// A page that cannot be opened gives an empty string here and no error. IsFound is the test that
// turns this into a clear failure naming the path.
std::string ReadPage() {
  std::ifstream in(KETRA_PROTOCOL_PAGE);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The page is read once, on first use, and kept until the program ends, so every test judges the
// same text and the returned reference stays valid.
const std::string& Page() {
  static const std::string page = ReadPage();
  return page;
}

// The page's prose with every run of white space made one space: sentences break across lines.
const std::string& FlatPage() {
  // Leading white space vanishes because `out` is still empty, and a run at the very end leaves
  // one space. "sent\n  to" becomes "sent to".
  static const std::string flat = [] {
    std::string out;
    for (const char c : Page()) {
      // isspace takes only unsigned char values or EOF. Without the cast, the bytes of a non-ASCII
      // character would be negative where char is signed, which is undefined.
      const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
      if (!space) {
        out += c;
      } else if (!out.empty() && out.back() != ' ') {
        out += ' ';
      }
    }
    return out;
  }();
  return flat;
}

// `text` has to be written with single spaces and no line breaks, or it can never match. Markup is
// kept in the flattened page, so asterisks and backquotes around a number belong in `text` too.
bool PageSays(const std::string& text) { return FlatPage().find(text) != std::string::npos; }

// Line ends are dropped, and a final newline adds no empty last line. A carriage return would stay
// in the line and defeat the exact comparison with a fence in ExampleBlock.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A short word made of hex letters, such as "be", passes as well. ExampleBlock therefore accepts
// bytes only before the first word of a line.
bool IsHexByte(const std::string& w) {
  return w.size() == 2 && std::isxdigit(static_cast<unsigned char>(w[0])) != 0 &&
         std::isxdigit(static_cast<unsigned char>(w[1])) != 0;
}

// One line of an example block: its bytes, then the words that say what they are.
struct ExampleLine {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> words;
};

// The lines of the fenced block opened with "```<info>".
std::vector<ExampleLine> ExampleBlock(const std::string& info) {
  // Stays empty when no fence carries `info`. The callers' size checks then fail before any
  // decoder is handed the bytes.
  std::vector<ExampleLine> block;
  bool inside = false;
  for (const std::string& line : Lines(Page())) {
    if (!inside) {
      // The whole line must match, not just its start: "frame-request" would otherwise also open
      // the block "frame-request-v2".
      inside = line == "```" + info;
      continue;
    }
    // Any line that starts with a fence ends the block. The search stops there, so only the first
    // block with this info string is used.
    if (line.rfind("```", 0) == 0) break;
    ExampleLine parsed;
    for (const std::string& w : Words(line)) {
      // After the first word everything counts as a word, even two hex digits. "01 00 seq 10"
      // gives the bytes 01 and 00 and the words "seq" and "10", so a stated value is never taken
      // for a byte.
      if (parsed.words.empty() && IsHexByte(w)) {
        parsed.bytes.push_back(static_cast<std::uint8_t>(std::stoul(w, nullptr, 16)));
      } else {
        parsed.words.push_back(w);
      }
    }
    block.push_back(parsed);
  }
  return block;
}

// Joins the lines in page order, which is what lets an example spread one frame over several
// lines, a field to each.
std::vector<std::uint8_t> BytesOf(const std::vector<ExampleLine>& block) {
  std::vector<std::uint8_t> bytes;
  for (const ExampleLine& line : block) bytes.insert(bytes.end(), line.bytes.begin(), line.bytes.end());
  return bytes;
}

// "seq 1", "msg 0x0800", "status 0: success": field name -> the value the line states.
std::map<std::string, std::int64_t> StatedValues(const std::vector<ExampleLine>& block) {
  std::map<std::string, std::int64_t> stated;
  for (const ExampleLine& line : block) {
    // A value needs a name in front of it, so lines with fewer than two words state nothing.
    if (line.words.size() < 2) continue;
    try {
      // Base 0 accepts decimal as well as 0x numbers, and parsing stops at the first character
      // that does not fit: "0:" gives 0 and "0x0800" gives 2048. A name stated twice keeps its
      // last value. A number too large for 64 signed bits throws like a plain word and is left
      // out, so the callers then report the field as not stated.
      stated[line.words[0]] = std::stoll(line.words[1], nullptr, 0);
    } catch (const std::exception&) {
      // words, not a value: "magic "KM"", "reserved"
    }
  }
  return stated;
}

// The cells of the table row whose cell `column` is exactly `key` (backquotes kept).
std::optional<std::vector<std::string>> TableRow(const std::string& after, std::size_t column,
                                                  const std::string& key) {
  const std::string& page = Page();
  // `after` is found as plain text at its first occurrence. "### Request" is also the beginning of
  // "### Request of version 2", so the version 1 headings must come first on the page for their
  // tables to be the ones read.
  const auto start = page.find(after);
  if (start == std::string::npos) return std::nullopt;
  // The search runs on past the next heading to the end of the page, and the first row that
  // matches wins. The order of the tables on the page therefore matters when two of them use the
  // same key.
  for (const std::string& line : Lines(page.substr(start))) {
    if (line.rfind('|', 0) != 0) continue;
    std::vector<std::string> cells;
    // Skipping the leading bar makes the first real cell number 0. The closing bar adds no cell,
    // as getline finds nothing after it: "| 4 | 4 | seq |" gives "4", "4", "seq". A bar inside a
    // cell would split it and shift the columns after it.
    std::istringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
      // Only spaces are trimmed. A cell of nothing but spaces has no first character to start from
      // and becomes an empty string, so it still holds its column's place.
      const auto b = cell.find_first_not_of(' ');
      const auto e = cell.find_last_not_of(' ');
      cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
    }
    // The size check comes first because a row may have fewer cells than `column` asks for.
    if (cells.size() > column && cells[column] == key) return cells;
  }
  return std::nullopt;
}

TEST(ProtocolPage, IsFound) {
  ASSERT_FALSE(Page().empty()) << "cannot read " << KETRA_PROTOCOL_PAGE;
  // This check would pass on an empty page, so the one above has to stop the test first.
  EXPECT_FALSE(PageSays("the files are right")) << "the page is the contract";
}

// The worked examples of both versions: the version-1 SEND and REPLY, still served, and the
// version-2 pair our own clients exchange.
struct WorkedPair {
  const char* request;  // the fenced blocks' info strings
  const char* reply;
  // The version both frames of the pair must carry. It also decides the size expected of the
  // request.
  std::uint8_t version;
};
// Both worked-example tests loop over this table, so a pair added here is checked for its request
// and its reply alike.
constexpr WorkedPair kWorkedPairs[] = {{"frame-request", "frame-reply", wire::kVersion1},
                                       {"frame-request-v2", "frame-reply-v2", wire::kVersion2}};

TEST(ProtocolPage, WorkedRequestDecodesToTheStatedFields) {
  for (const WorkedPair& pair : kWorkedPairs) {
    SCOPED_TRACE(pair.request);
    const auto block = ExampleBlock(pair.request);
    const auto bytes = BytesOf(block);
    // The decoder gets a bare pointer and no length, so the size must be right before it runs. An
    // example with a missing byte ends the test here instead of being read past its end.
    ASSERT_EQ(bytes.size(), wire::RequestSize(pair.version));
    ASSERT_EQ(wire::RequestSizeOf(bytes.data()), bytes.size()) << "the header gives the frame's size";
    const auto request = wire::DecodeRequest(bytes.data());
    ASSERT_TRUE(request) << "the example request is refused by the decoder";
    EXPECT_EQ(request->kind, wire::Kind::Send);
    EXPECT_EQ(request->version, pair.version);

    const auto stated = StatedValues(block);
    // Every value is widened to the signed 64-bit type that StatedValues yields, so that a
    // negative lParam compares equal to the "-" number on the page. The keys are the exact first
    // words of the example's lines.
    const std::map<std::string, std::int64_t> decoded = {
        {"seq", request->seq},
        {"hwnd", request->hwnd},
        {"msg", request->msg},
        {"wParam", static_cast<std::int64_t>(request->wParam)},
        {"lParam", request->lParam},
        {"deadline", request->deadline},
    };
    for (const auto& [field, value] : decoded) {
      // Must stop the test, since `stated.at` below throws for a missing name. The check goes one
      // way: extra values stated by the example are not compared.
      ASSERT_EQ(stated.count(field), 1u) << "the example states no " << field;
      EXPECT_EQ(stated.at(field), value) << field;
    }
    // The prose around the block gives the same numbers in other forms.
    EXPECT_TRUE(PageSays("to window " + std::to_string(request->hwnd)));
    EXPECT_TRUE(PageSays("monotonic millisecond " + std::to_string(request->deadline)));
    EXPECT_TRUE(PageSays("lParam " + std::to_string(request->lParam)));
    // And the bytes are exactly what our encoder writes for them.
    const auto again = wire::Encode(*request);
    // Giving both ends makes a difference in length count as a mismatch too. Comparing the bytes
    // also covers positions that no decoded field above stands for.
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
  }
}

TEST(ProtocolPage, WorkedReplyDecodesToTheStatedFields) {
  for (const WorkedPair& pair : kWorkedPairs) {
    SCOPED_TRACE(pair.reply);
    // The request is parsed again so that the reply can be held against it at the end. Each
    // example could be right alone and still not belong to the other.
    const auto request = ExampleBlock(pair.request);
    const auto block = ExampleBlock(pair.reply);
    const auto bytes = BytesOf(block);
    // Unlike a request, a reply has the same size in both versions, so `pair.version` plays no
    // part here. As with the request, the size is settled before the decoder reads through the
    // pointer.
    ASSERT_EQ(bytes.size(), wire::kReplySize);
    const auto reply = wire::DecodeReply(bytes.data());
    ASSERT_TRUE(reply) << "the example reply is refused by the decoder";
    EXPECT_EQ(reply->version, pair.version) << "a reply answers in its request's version";
    const auto stated = StatedValues(block);
    const std::map<std::string, std::int64_t> decoded = {
        {"seq", reply->seq}, {"hwnd", reply->hwnd}, {"status", reply->status}, {"result", reply->result}};
    for (const auto& [field, value] : decoded) {
      ASSERT_EQ(stated.count(field), 1u) << "the example states no " << field;
      EXPECT_EQ(stated.at(field), value) << field;
    }
    // A reply answers its request: same seq, same window.
    EXPECT_EQ(StatedValues(request).at("seq"), reply->seq);
    EXPECT_EQ(StatedValues(request).at("hwnd"), reply->hwnd);
    const auto again = wire::Encode(*reply);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
  }
}

// Each row of the frame tables gives a field's offset and size; our encoder must put that
// field's value exactly there.
// The tables of each version, by the headings they follow.
struct VersionTables {
  std::uint8_t version;
  // The headings are passed to TableRow as the place to start searching, so renaming one on the
  // page means changing it here.
  const char* request;
  const char* reply;
  const char* record;
  const char* header;  // the header bytes the reply and record rows state
};
constexpr VersionTables kTables[] = {
    {wire::kVersion1, "### Request", "### Reply", "### Record", "`4B 4D 01`"},
    {wire::kVersion2, "### Request of version 2", "### Reply of version 2", "### Record of version 2", "`4B 4D 02`"},
};

// Encodes a request and a reply with telling values, then looks up each field's row and compares
// the bytes at the offset the page gives. A wrong offset, size or byte order on either side shows
// up as a mismatch at a named byte.
TEST(ProtocolPage, FrameTablesGiveTheEncodersLayout) {
  for (const VersionTables& t : kTables) {
    SCOPED_TRACE(t.request);
    const bool v1 = t.version == wire::kVersion1;
    wire::Request request;
    request.version = t.version;
    request.kind = wire::Kind::Send;
    // The bytes within each number differ, so a swapped order or a shifted offset cannot pass
    // unnoticed. seq 0x01020304 must appear on the wire as 04 03 02 01.
    request.seq = 0x01020304;
    request.hwnd = 0x11121314;
    request.msg = 0x21222324;
    // Version 1 carries only the low 32 bits, so its values are chosen to fit. Version 2 gets
    // values that use all eight bytes, which would expose a field cut short.
    request.wParam = v1 ? 0x31323334u : 0x3132333435363738u;
    // Negative on purpose, to check the two's complement form. -0x41424344 has the low bytes BC BC
    // BD BE, in wire order.
    request.lParam = v1 ? -0x41424344 : -0x4142434445464748;
    request.deadline = 0x51525354;
    request.broadcast = true;
    wire::Reply reply;
    reply.version = t.version;
    reply.seq = 0x61626364;
    reply.hwnd = 0x71727374;
    reply.status = 0x0A0B0C0D;
    reply.result = v1 ? -0x1A1B1C1D : -0x1A1B1C1D1E1F2021;

    struct Field {
      // Picks both the table to search and the encoded frame to compare, since names such as "seq"
      // and "kind" occur in both.
      bool ofRequest;
      // Must equal the text of the row's third cell exactly, because TableRow compares whole
      // cells.
      const char* name;
      // Widened to 64 bits whatever the field's width. The row's size decides how many of its low
      // bytes are compared.
      std::uint64_t value;
    };
    std::vector<Field> fields = {
        {true, "magic0", wire::kMagic0},
        {true, "magic1", wire::kMagic1},
        {true, "version", t.version},
        {true, "kind", static_cast<std::uint8_t>(wire::Kind::Send)},
        {true, "seq", request.seq},
        {true, "hwnd", request.hwnd},
        {true, "msg", request.msg},
        {true, "wParam", request.wParam},
        {true, "lParam", static_cast<std::uint64_t>(request.lParam)},
        {true, "deadline", request.deadline},
        {true, "flags", wire::kFlagBroadcast},
        {false, "kind", static_cast<std::uint8_t>(wire::Kind::Reply)},
        {false, "seq", reply.seq},
        {false, "hwnd", reply.hwnd},
        {false, "status", reply.status},
        {false, "result", static_cast<std::uint64_t>(reply.result)},
        {false, "reserved", 0},
    };
    // Rows that only the version 2 request table has. They must be listed for the sizes to add up
    // to the whole frame below; both are zero because this SEND carries no data.
    if (!v1) {
      fields.push_back({true, "payload size", 0});
      fields.push_back({true, "reserved", 0});
    }
    const auto requestBytes = wire::Encode(request);
    const wire::Bytes replyBytes = wire::Encode(reply);
    std::size_t requestCovered = 0;
    for (const Field& f : fields) {
      SCOPED_TRACE(std::string(f.ofRequest ? t.request : t.reply) + " " + f.name);
      // In the frame tables cell 0 is the offset, cell 1 the size, cell 2 the name and cell 3 the
      // explanation.
      const auto row = TableRow(f.ofRequest ? t.request : t.reply, 2, f.name);
      ASSERT_TRUE(row) << "no row for the field";
      const std::size_t offset = std::stoul(row->at(0));
      const std::size_t size = std::stoul(row->at(1));
      const std::uint8_t* bytes = f.ofRequest ? requestBytes.data() : replyBytes.data();
      // Keeps a wrong number on the page from making the loop below read outside the encoded
      // frame.
      ASSERT_LE(offset + size, f.ofRequest ? requestBytes.size() : replyBytes.size());
      // Only sizes are added, so a row of the page missing from `fields` leaves the total short of
      // the frame's size.
      if (f.ofRequest) requestCovered += size;
      for (std::size_t i = 0; i < size; ++i) {
        // The lowest byte comes first. For 0x01020304, byte 0 is 04, byte 3 is 01 and byte 4 is 0.
        // Past the eighth byte a zero is expected without shifting, because a shift by 64 bits or
        // more is undefined; this allows rows wider than eight bytes, such as reserved ones.
        const auto expected = i < sizeof f.value ? static_cast<std::uint8_t>(f.value >> (8 * i)) : 0;
        EXPECT_EQ(bytes[offset + i], expected) << "byte " << offset + i;
      }
    }
    // The request's rows cover the whole frame, whose size the version gives.
    EXPECT_EQ(requestCovered, wire::RequestSize(t.version));
    // A POST carries its deadline where a SEND does, and the row says so.
    wire::Request post = request;
    // Everything but the kind is copied from the SEND, so any difference in the deadline's bytes
    // can come only from the kind.
    post.kind = wire::Kind::Post;
    const auto postBytes = wire::Encode(post);
    const auto deadlineRow = TableRow(t.request, 2, "deadline");
    ASSERT_TRUE(deadlineRow);
    EXPECT_NE(deadlineRow->at(3).find("SEND, POST:"), std::string::npos);
    const std::size_t deadlineAt = std::stoul(deadlineRow->at(0));
    EXPECT_EQ(std::memcmp(postBytes.data() + deadlineAt, requestBytes.data() + deadlineAt, 4), 0);
    // The reply's header row spans offsets 0..2 and states its bytes.
    const auto header = TableRow(t.reply, 2, "magic, version");
    ASSERT_TRUE(header);
    EXPECT_NE(header->at(3).find(t.header), std::string::npos);
    // Literal bytes, not wire::kMagic0 and wire::kMagic1: were the constants and the encoder to
    // change together, this would still fail.
    EXPECT_EQ(replyBytes[0], 0x4B);
    EXPECT_EQ(replyBytes[1], 0x4D);
    EXPECT_EQ(replyBytes[2], t.version);
  }
}

// The record table, like the frame tables: each field's offset and size are where our encoder
// puts it.
TEST(ProtocolPage, RecordTableGivesTheEncodersLayout) {
 for (const VersionTables& t : kTables) {
  SCOPED_TRACE(t.record);
  const bool v1 = t.version == wire::kVersion1;
  wire::Record r;
  r.version = t.version;
  // As in the frame test, the bytes of a number differ from each other, and version 1 gets values
  // that fit its 32-bit fields.
  r.notShown = 0x01020304;
  r.hwnd = 0x11121314;
  r.msg = 0x21222324;
  r.wParam = v1 ? 0x31323334u : 0x3132333435363738u;
  r.lParam = v1 ? -0x41424344 : -0x4142434445464748;
  r.result = v1 ? -0x51525354 : -0x5152535455565758;
  r.senderPid = 0x61626364;
  r.timeUs = 0x7172737475767778ull;
  r.procNs = 0x0102030405060708ull;
  r.how = wire::How::Posted;
  r.send = true;
  // Fifteen letters and the closing null make 16 bytes, so kProgramSize may not exceed 16, or the
  // copy here and the memcmp below would read past the array. No letter repeats, so a shifted copy
  // is noticed.
  const char name[] = "abcdefghijklmno";
  std::memcpy(r.program.data(), name, wire::kProgramSize);
  struct Field {
    const char* name;
    std::uint64_t value;
  };
  std::vector<Field> fields = {
      {"kind", static_cast<std::uint8_t>(wire::Kind::Record)},
      {"not_shown", r.notShown},
      {"hwnd", r.hwnd},
      {"msg", r.msg},
      {"wParam", r.wParam},
      {"lParam", static_cast<std::uint64_t>(r.lParam)},
      {"result", static_cast<std::uint64_t>(r.result)},
      {"pid", r.senderPid},
      {"time_us", r.timeUs},
      {"proc_ns", r.procNs},
      {"how", static_cast<std::uint8_t>(wire::How::Posted) | wire::kRecordSendBit},
  };
  // Only a version 2 record has these rows. For version 1 they stay out of `fields`, as TableRow
  // would find none in its table or would run on into the next one.
  if (!v1) {
    r.dataTag = 0x8182838485868788ull;
    r.dataSize = 0x0000000091929394ull;
    fields.push_back({"reserved", 0});
    fields.push_back({"data_tag", r.dataTag});
    fields.push_back({"data_size", r.dataSize});
  }
  const wire::RecordBytes bytes = wire::Encode(r);
  // The encoder returns one type for both versions, so its length must be checked against the
  // version before the offsets are used.
  ASSERT_EQ(bytes.size(), wire::RecordSize(t.version));
  std::size_t covered = 0;
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    const auto row = TableRow(t.record, 2, f.name);
    ASSERT_TRUE(row) << "no row for the field";
    const std::size_t offset = std::stoul(row->at(0));
    const std::size_t size = std::stoul(row->at(1));
    ASSERT_LE(offset + size, bytes.size());
    covered += size;
    for (std::size_t i = 0; i < size; ++i) {
      // The shift is defined only below 64 bits, so a row listed in `fields` here may be at most
      // eight bytes wide.
      EXPECT_EQ(bytes[offset + i], static_cast<std::uint8_t>(f.value >> (8 * i))) << "byte " << offset + i;
    }
  }
  // Checked apart from `fields` because it is text and not a number that could be compared byte by
  // byte from a 64-bit value.
  const auto program = TableRow(t.record, 2, "program");
  ASSERT_TRUE(program);
  const std::size_t at = std::stoul(program->at(0));
  EXPECT_EQ(std::stoul(program->at(1)), wire::kProgramSize);
  EXPECT_EQ(std::memcmp(bytes.data() + at, name, wire::kProgramSize), 0);
  // With the 3 header bytes, the rows cover the whole record.
  EXPECT_EQ(covered + wire::kProgramSize + 3, bytes.size());
  const auto header = TableRow(t.record, 2, "magic, version");
  ASSERT_TRUE(header);
  EXPECT_NE(header->at(3).find(t.header), std::string::npos);

  // The how values the table states.
  const auto how = TableRow(t.record, 2, "how");
  ASSERT_TRUE(how);
  // The cell must hold each pair in the form "`N` = word", where N is the enumerator's number.
  // Renumbering How without changing the page fails here.
  for (const auto& [value, word] : {std::pair{wire::How::Sent, "sent"}, std::pair{wire::How::Posted, "posted"},
                                    std::pair{wire::How::Broadcast, "broadcast"}, std::pair{wire::How::Local, "local"},
                                    std::pair{wire::How::None, "none"}}) {
    EXPECT_NE(how->at(3).find("`" + std::to_string(static_cast<int>(value)) + "` = " + word), std::string::npos)
        << word;
  }
 }
}

// The worked WATCH and RECORD decode to what their lines state, and encode back to the same bytes.
TEST(ProtocolPage, WorkedWatchAndRecordDecodeToTheStatedFields) {
  const auto watchBlock = ExampleBlock("frame-watch");
  const auto watchBytes = BytesOf(watchBlock);
  // kFrameSize is the size of a version 1 request, so the page's WATCH example has to be a version
  // 1 frame.
  ASSERT_EQ(watchBytes.size(), wire::kFrameSize);
  const auto watch = wire::DecodeRequest(watchBytes.data());
  ASSERT_TRUE(watch) << "the example WATCH is refused by the decoder";
  EXPECT_EQ(watch->kind, wire::Kind::Watch);
  EXPECT_EQ(StatedValues(watchBlock).at("hwnd"), watch->hwnd);

  const auto block = ExampleBlock("frame-record");
  const auto bytes = BytesOf(block);
  // Settled before decoding, since DecodeRecord gets only a pointer.
  ASSERT_EQ(bytes.size(), wire::kRecordSize);
  const auto record = wire::DecodeRecord(bytes.data());
  ASSERT_TRUE(record) << "the example record is refused by the decoder";
  const auto stated = StatedValues(block);
  const std::map<std::string, std::int64_t> decoded = {
      {"not_shown", record->notShown}, {"hwnd", record->hwnd},        {"msg", record->msg},
      {"wParam", record->wParam},      {"lParam", record->lParam},    {"result", record->result},
      {"pid", record->senderPid},      {"time_us", static_cast<std::int64_t>(record->timeUs)},
      {"proc_ns", static_cast<std::int64_t>(record->procNs)},
  };
  for (const auto& [field, value] : decoded) {
    ASSERT_EQ(stated.count(field), 1u) << "the example states no " << field;
    EXPECT_EQ(stated.at(field), value) << field;
  }
  // One byte on the wire holds two facts: the way the message came and, in kRecordSendBit, whether
  // it was a send. The decoder splits them into `how` and `send`, so the bit has to be put back
  // before comparing with the stated number.
  EXPECT_EQ(stated.at("how"), static_cast<std::int64_t>(wire::kRecordSendBit | static_cast<int>(record->how)));
  EXPECT_EQ(record->how, wire::How::Sent);
  EXPECT_TRUE(record->send);
  // Building the string from a pointer stops at the first null, so the padding after the name does
  // not count.
  EXPECT_EQ(std::string(record->program.data()), "ketra-send");
  const auto again = wire::Encode(*record);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
}

// The page's table of message names is ketra-monitor's, row for row.
TEST(ProtocolPage, MessageNamesAreTheMonitors) {
  using monitor::KnownMessages;
  // First every name the monitor knows must have its row; the row count below then proves the
  // other direction.
  for (const monitor::MessageName& m : KnownMessages()) {
    SCOPED_TRACE(std::string(m.name));
    char hex[16];
    // Four upper-case digits at least, in backquotes, since TableRow compares the cell as written:
    // 0x1A is looked up as "`0x001A`". Even eight digits take 13 bytes with the null and fit the
    // buffer.
    std::snprintf(hex, sizeof hex, "`0x%04X`", m.number);
    const auto row = TableRow("### Message names", 0, hex);
    ASSERT_TRUE(row) << "the page has no row for " << hex;
    // Only the beginning of the cell is compared, so the page may add words after the name.
    EXPECT_EQ(row->at(1).substr(0, m.name.size()), m.name);
  }
  // And no row the monitor does not know.
  const std::string& page = Page();
  const auto start = page.find("### Message names");
  ASSERT_NE(start, std::string::npos);
  std::size_t rows = 0;
  for (const std::string& line : Lines(page.substr(start))) {
    // Counts rows by how they start, so a row needs exactly one space between the bar and the
    // backquote to be counted.
    if (line.rfind("| `0x", 0) == 0) ++rows;
    // A "### " heading does not match, as its third character is "#" and not a space. Counting
    // therefore runs through any sub-sections until the next "## " heading.
    if (line.rfind("## ", 0) == 0) break;
  }
  // As each known message was found above, a larger count means a row the monitor does not know,
  // or one given twice.
  EXPECT_EQ(rows, KnownMessages().size());
}

TEST(ProtocolPage, ConstantsAreTheCodes) {
  const auto contains = PageSays;
  // The sentences are built from the constants and sought word for word, bold marks included.
  // Rewording one on the page means changing it here as well.
  EXPECT_TRUE(contains("A request of version 1 is exactly **" + std::to_string(wire::RequestSize(wire::kVersion1)) +
                       " bytes**, of version 2 exactly **" + std::to_string(wire::RequestSize(wire::kVersion2)) +
                       " bytes**; a reply of either version is **" + std::to_string(wire::kReplySize) + " bytes**"));
  const auto kindRow = TableRow("### Request", 2, "kind");
  ASSERT_TRUE(kindRow);
  EXPECT_NE(kindRow->at(3).find("`" + std::to_string(static_cast<int>(wire::Kind::Send)) + "` = SEND"),
            std::string::npos);
  EXPECT_NE(kindRow->at(3).find("`" + std::to_string(static_cast<int>(wire::Kind::Post)) + "` = POST"),
            std::string::npos);
  const auto replyKind = TableRow("### Reply", 2, "kind");
  ASSERT_TRUE(replyKind);
  EXPECT_NE(replyKind->at(3).find("`" + std::to_string(static_cast<int>(wire::Kind::Reply)) + "` = REPLY"),
            std::string::npos);
  EXPECT_NE(kindRow->at(3).find("`" + std::to_string(static_cast<int>(wire::Kind::Watch)) + "` = WATCH"),
            std::string::npos);
  // HUNG is sought in the version 2 table alone, while SEND, POST and WATCH are sought in the
  // version 1 table.
  const auto kindRowV2 = TableRow("### Request of version 2", 2, "kind");
  ASSERT_TRUE(kindRowV2);
  EXPECT_NE(kindRowV2->at(3).find("`" + std::to_string(static_cast<int>(wire::Kind::Hung)) + "` = HUNG"),
            std::string::npos);
  const auto recordKind = TableRow("### Record", 2, "kind");
  ASSERT_TRUE(recordKind);
  EXPECT_NE(recordKind->at(3).find("`" + std::to_string(static_cast<int>(wire::Kind::Record)) + "` = RECORD"),
            std::string::npos);
  // The byte count follows kDataLimit, but "64 MiB" is fixed text: a new limit needs this string
  // changed along with the page.
  EXPECT_TRUE(contains("At most **" + std::to_string(kDataLimit) + " bytes** (64 MiB) go with one message"));
  EXPECT_TRUE(contains("RECORD frames of **" + std::to_string(wire::RecordSize(wire::kVersion2)) +
                       " bytes** (version 2; **" + std::to_string(wire::RecordSize(wire::kVersion1)) +
                       " bytes** to a WATCH of version 1)"));
  EXPECT_TRUE(contains("**" + std::to_string(MonitorList::kMaxMonitors) + " monitors**"));
  EXPECT_TRUE(contains("within **" + std::to_string(MonitorList::kCloseReserve) + " bytes** of the socket's send buffer"));
  for (const VersionTables& t : kTables) {
    const auto versionRow = TableRow(t.request, 2, "version");
    ASSERT_TRUE(versionRow) << t.request;
    // The whole cell must be the number in backquotes. to_string takes the one-byte version as an
    // int, so it gives the digit "2" and not the character with code 2.
    EXPECT_EQ(versionRow->at(3), "`" + std::to_string(t.version) + "`") << t.request;
  }

  // The decimal form comes from the constant, while the hex form is fixed text that must be kept
  // in step by hand.
  EXPECT_TRUE(contains("never " + std::to_string(HWND_BROADCAST) + " (`0xFFFF`, the broadcast"));
  EXPECT_TRUE(contains(std::to_string(HWND_THREAD_MESSAGES) + " (`0xFFFFFFFF`, which filters"));
  EXPECT_TRUE(contains("holds " + std::to_string(kPostedQuota) + " posted messages"));
  EXPECT_TRUE(contains("or **" + std::to_string(kPostTimeoutMs) + " ms** when none is given"));
  EXPECT_TRUE(contains("**" + std::to_string(kPostAcknowledgementGraceMs) + " ms** beyond it"));
  // The divisions round down: only requests that fit whole in the reader's buffer count, and a
  // remainder shorter than a frame adds nothing.
  EXPECT_TRUE(contains("at most **" + std::to_string(FrameReader::kCapacity / wire::kRequestSizeV2) +
                       " requests** of version 2 (" + std::to_string(FrameReader::kCapacity / wire::kFrameSize) +
                       " of version 1) of one connection at a time (a buffer of " +
                       std::to_string(FrameReader::kCapacity) + " bytes)"));
}

// The status numbers on the wire and the errors a client reports, by the names the page gives.
TEST(ProtocolPage, ErrorNumbersAreTheCodes) {
  struct Number {
    // The heading to search after. Some names stand under both headings, and each table is checked
    // for itself.
    const char* table;
    const char* name;
    DWORD code;
  };
  const Number numbers[] = {
      {"### Status numbers", "success", ERROR_SUCCESS},
      {"### Status numbers", "invalid window handle", ERROR_INVALID_WINDOW_HANDLE},
      {"### Status numbers", "time-out", ERROR_TIMEOUT},
      {"### Status numbers", "not enough quota", ERROR_NOT_ENOUGH_QUOTA},
      {"### Status numbers", "invalid parameter", ERROR_INVALID_PARAMETER},
      {"### Status numbers", "data too large", ERROR_DATA_TOO_LARGE},
      {"### Errors a client reports", "invalid window handle", ERROR_INVALID_WINDOW_HANDLE},
      {"### Errors a client reports", "access denied", ERROR_ACCESS_DENIED},
      {"### Errors a client reports", "time-out", ERROR_TIMEOUT},
      {"### Errors a client reports", "too many open files", ERROR_TOO_MANY_OPEN_FILES},
      {"### Errors a client reports", "not enough memory", ERROR_NOT_ENOUGH_MEMORY},
      {"### Errors a client reports", "runtime unavailable", ERROR_RUNTIME_UNAVAILABLE},
  };
  for (const Number& n : numbers) {
    SCOPED_TRACE(std::string(n.table) + ": " + n.name);
    // These tables are laid out unlike the frame tables: the number is in cell 0 and the name in
    // cell 1.
    const auto row = TableRow(n.table, 1, n.name);
    // Ends the whole test when a row is missing. The lookup after the loop relies on this, as it
    // uses its row without a check of its own.
    ASSERT_TRUE(row);
    // stoul reads the leading decimal number and ignores the rest of the cell, which lets the
    // runtime unavailable row give its hex form after the decimal one.
    EXPECT_EQ(std::stoul(row->at(0)), n.code);
  }
  // The one number the page also gives in hex.
  EXPECT_NE(TableRow("### Errors a client reports", 1, "runtime unavailable")->at(0).find("`0x20000001`"),
            std::string::npos);
  // The check above concerns only the page's text; this one ties the same hex number to the code's
  // constant.
  EXPECT_EQ(ERROR_RUNTIME_UNAVAILABLE, 0x20000001u);
}

}  // namespace
}  // namespace ketra::rt
