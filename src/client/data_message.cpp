// ketra-send --data: one data message with a file's bytes, or standard input's.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "client/actions.h"
#include "client/exit_codes.h"

namespace ketra::client {

namespace {

// Reads at most KETRA_DATA_LIMIT + 1 bytes of `path` (- : standard input) into `bytes`: one more
// than fits says that the data is too large without reading all of a huge file.
bool ReadData(const std::string& path, std::vector<char>* bytes, std::string* why) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      *why = "cannot read " + path;
      return false;
    }
    in = &file;
  }
  constexpr std::size_t kChunk = 1 << 16;
  while (bytes->size() <= KETRA_DATA_LIMIT) {
    const std::size_t had = bytes->size();
    bytes->resize(had + kChunk);
    in->read(bytes->data() + had, static_cast<std::streamsize>(kChunk));
    bytes->resize(had + static_cast<std::size_t>(in->gcount()));
    if (!*in) break;
  }
  if (in->bad()) {
    *why = "cannot read " + (path == "-" ? std::string("standard input") : path);
    return false;
  }
  return true;
}

}  // namespace

int SendDataOne(const Options& o, const Console& console) {
  std::vector<char> bytes;
  std::string why;
  if (!ReadData(o.dataPath, &bytes, &why)) {
    console.err << "ketra-send: --data: " << why << '\n';
    return kExitBadArguments;
  }
  if (bytes.size() > KETRA_DATA_LIMIT) {
    console.err << "ketra-send: --data: " << (o.dataPath == "-" ? std::string("standard input") : o.dataPath)
                << " holds more than " << KETRA_DATA_LIMIT << " bytes (64 MiB), the most one data message carries\n";
    return kExitBadArguments;
  }
  std::int64_t result = 0;
  const auto error = static_cast<std::uint32_t>(
      ketra_send_data(o.hwnd, o.wParam, o.tag, bytes.data(), bytes.size(), o.timeoutMs, KETRA_SMTO_NORMAL, &result));
  if (error != KETRA_OK) {
    console.err << "ketra-send: " << DescribeFailure(error, o.hwnd, WaitBoundMs(o)) << '\n';
    return ExitCodeFor(error);
  }
  console.out << "result " << result << '\n';
  return kExitOk;
}

}  // namespace ketra::client
