// A C++ client built against the installed libketra-dev, as a user builds one:
//   c++ -std=c++17 sdk-client.cpp $(pkg-config --cflags --libs ketra)
// Usage: sdk-client-cpp HANDLE SENDS POSTS: sends SENDS messages 0x0800 with WParam 1 (channel 1)
// and posts POSTS with WParam 2 (channel 2) to the window through <ketra/ketra.hpp>, then
// broadcasts WM_NULL, which the window must answer among the others; exits 1 with the error in
// words.
#include <ketra/ketra.hpp>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: sdk-client-cpp HANDLE SENDS POSTS\n";
    return 2;
  }
  const auto hwnd = static_cast<std::uint32_t>(std::stoul(argv[1]));
  const long sends = std::stol(argv[2]);
  const long posts = std::stol(argv[3]);
  try {
    for (long i = 0; i < sends; ++i) {
      const std::int64_t result = ketra::send_message(hwnd, 0x0800, 1, 0, 30000);
      if (result != 0) {
        std::cerr << "sdk-client-cpp: the window answered " << result << ", not 0\n";
        return 1;
      }
    }
    for (long i = 0; i < posts; ++i) ketra::post_message(hwnd, 0x0800, 2, 0);
    bool answered = false;
    for (const ketra_broadcast_result& outcome : ketra::broadcast(KETRA_WM_NULL, 0, 0, 30000)) {
      answered = answered || (outcome.hwnd == hwnd && outcome.error == KETRA_OK);
    }
    if (!answered) {
      std::cerr << "sdk-client-cpp: the broadcast had no answer from window " << hwnd << '\n';
      return 1;
    }
  } catch (const ketra::Error& e) {
    std::cerr << "sdk-client-cpp: " << e.what() << " (error " << e.code() << ")\n";
    return 1;
  }
  std::cout << "sdk-client-cpp: sent " << sends << ", posted " << posts << ", broadcast answered\n";
  return 0;
}
