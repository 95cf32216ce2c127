// Data messages through the C API: between real threads (the caller's bytes, not a copy) and real
// processes (a copy, checked by hash), up to 16 MiB; posts of them refused; monitors told their
// tag and size.
#include <gtest/gtest.h>

#include <ketra/ketra.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "owner_thread.h"
#include "send_from_child.h"

namespace ketra::test {
namespace {

constexpr auto kBoundMs = static_cast<std::uint32_t>(std::chrono::milliseconds(kBound).count());

// A window on a thread of its own whose procedure answers a data message with the hash of its
// bytes and keeps what it saw.
class DataOwner {
 public:
  struct Seen {
    std::uint64_t from, tag, size;
    const void* data;
    std::int64_t hash;
  };

  std::uint32_t hwnd() const { return owner_.hwnd(); }
  std::vector<Seen> TakeSeen() {
    std::lock_guard lock(mutex_);
    return std::exchange(seen_, {});
  }

 private:
  static std::int64_t Proc(void* self, std::uint32_t, std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam) {
    if (msg != KETRA_WM_COPYDATA) return 0;
    const auto* data = reinterpret_cast<const ketra_copydata*>(lparam);
    if (data->size < sizeof *data) return -1;
    const std::int64_t hash = DataHash(data->data, data->data_size);
    auto* owner = static_cast<DataOwner*>(self);
    std::lock_guard lock(owner->mutex_);
    owner->seen_.push_back({wparam, data->tag, data->data_size, data->data, hash});
    return hash;
  }

  std::mutex mutex_;
  std::vector<Seen> seen_;  // guarded by mutex_
  OwnerThread owner_{&DataOwner::Proc, this};  // last: stopped before what its procedure uses
};

struct SizeCase {
  const char* name;
  std::size_t size;
};
constexpr SizeCase kSizes[] = {{"no bytes", 0}, {"a few bytes", 5}, {"16 MiB", std::size_t{16} << 20}};

TEST(DataTest, AnotherThreadReadsTheCallersOwnBytes) {
  DataOwner owner;
  ASSERT_NE(owner.hwnd(), 0u);
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = DataPattern(c.size);
    std::int64_t result = 0;
    ASSERT_EQ(ketra_send_data(owner.hwnd(), 12, 0xABCDEF0123456789u, bytes.data(), bytes.size(), kBoundMs,
                              KETRA_SMTO_NORMAL, &result),
              KETRA_OK);
    EXPECT_EQ(result, DataHash(bytes.data(), bytes.size()));
    const auto seen = owner.TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].from, 12u);
    EXPECT_EQ(seen[0].tag, 0xABCDEF0123456789u);
    EXPECT_EQ(seen[0].size, c.size);
    // No copy within the process: the procedure read the very bytes the caller passed.
    EXPECT_EQ(seen[0].data, c.size == 0 ? nullptr : static_cast<const void*>(bytes.data()));
  }
}

TEST(DataTest, AnotherProcessSendsACopyThatArrivesWhole) {
  DataOwner owner;
  ASSERT_NE(owner.hwnd(), 0u);
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.name);
    const auto child = SendDataFromAnotherProcess(owner.hwnd(), c.size, 0x1122334455667788u);
    ASSERT_EQ(child.exitCode, 0);
    const auto seen = owner.TakeSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].tag, 0x1122334455667788u);
    EXPECT_EQ(seen[0].size, c.size);
    const std::vector<std::uint8_t> expected = DataPattern(c.size);
    EXPECT_EQ(seen[0].hash, DataHash(expected.data(), expected.size()));
  }
}

// Every way of posting refuses a data message: its bytes would have to outlive the call.
TEST(DataTest, PostingADataMessageFailsWithSyncOnlyEveryWay) {
  DataOwner owner;
  ASSERT_NE(owner.hwnd(), 0u);
  ketra_connection* connection = nullptr;
  ASSERT_EQ(ketra_connection_open(owner.hwnd(), kBoundMs, &connection), KETRA_OK);
  std::size_t count = 0;
  struct Way {
    const char* name;
    int error;
  } ways[] = {
      {"post", ketra_post_message(owner.hwnd(), KETRA_WM_COPYDATA, 0, 0)},
      {"post with a time-out", ketra_post_message_timeout(owner.hwnd(), KETRA_WM_COPYDATA, 0, 0, kBoundMs)},
      {"connection post", ketra_connection_post(connection, KETRA_WM_COPYDATA, 0, 0)},
      {"thread message", ketra_post_thread_message(ketra_current_thread_id(), KETRA_WM_COPYDATA, 0, 0)},
      {"broadcast post", ketra_broadcast(KETRA_WM_COPYDATA, 0, 0, kBoundMs, KETRA_BROADCAST_POST, nullptr, nullptr, &count)},
  };
  ketra_connection_close(connection);
  for (const Way& w : ways) EXPECT_EQ(w.error, KETRA_ERROR_MESSAGE_SYNC_ONLY) << w.name;
  EXPECT_STRNE(ketra_strerror(KETRA_ERROR_MESSAGE_SYNC_ONLY), "error 1159");
  EXPECT_TRUE(owner.TakeSeen().empty());
}

TEST(DataTest, OversizedOrPointerCarryingSendsAreRefusedBeforeAnythingIsSent) {
  DataOwner owner;
  ASSERT_NE(owner.hwnd(), 0u);
  std::int64_t result = 0;
  const char byte = 0;
  EXPECT_EQ(ketra_send_data(owner.hwnd(), 0, 0, &byte, std::size_t{KETRA_DATA_LIMIT} + 1, kBoundMs, 0, &result),
            KETRA_ERROR_DATA_TOO_LARGE);
  EXPECT_EQ(ketra_send_data(owner.hwnd(), 0, 0, nullptr, 1, kBoundMs, 0, &result), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_send_data(KETRA_HWND_BROADCAST, 0, 0, &byte, 1, kBoundMs, 0, &result),
            KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ketra_send_data(owner.hwnd(), 0, 0, &byte, 1, kBoundMs, 0, nullptr), KETRA_ERROR_INVALID_PARAMETER);
  EXPECT_STRNE(ketra_strerror(KETRA_ERROR_DATA_TOO_LARGE), "error 536870914");
  // A plain send of WM_COPYDATA to another process would carry a pointer of this one.
  const auto child = SendFromAnotherProcess(owner.hwnd(), KETRA_WM_COPYDATA, 0, 0, 12345);
  EXPECT_EQ(child.exitCode, 1);
  EXPECT_TRUE(owner.TakeSeen().empty());
}

TEST(DataTest, AMonitorSeesTheTagAndSizeOfADataMessage) {
  DataOwner owner;
  ASSERT_NE(owner.hwnd(), 0u);
  ketra_monitor* monitor = nullptr;
  ASSERT_EQ(ketra_monitor_open(owner.hwnd(), kBoundMs, &monitor), KETRA_OK);
  std::size_t count = 0;
  for (int i = 0; i < 600 && ketra_monitor_attached(monitor) == 0; ++i) {
    ASSERT_EQ(ketra_monitor_read(monitor, 50, nullptr, 0, &count), KETRA_OK);
  }
  ASSERT_EQ(ketra_monitor_attached(monitor), 1);
  const std::vector<std::uint8_t> bytes = DataPattern(3000);
  std::int64_t result = 0;
  ASSERT_EQ(ketra_send_data(owner.hwnd(), 0, 4242, bytes.data(), bytes.size(), kBoundMs, 0, &result), KETRA_OK);
  ketra_monitor_record record = KETRA_MONITOR_RECORD_INIT;
  ASSERT_EQ(ketra_monitor_read(monitor, kBoundMs, &record, 1, &count), KETRA_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(record.msg, KETRA_WM_COPYDATA);
  EXPECT_EQ(record.data_tag, 4242u);
  EXPECT_EQ(record.data_size, 3000u);
  ketra_monitor_close(monitor);
}

}  // namespace
}  // namespace ketra::test
