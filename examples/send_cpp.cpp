// A C++ client: sends message 0x0800 on channel 1 COUNT times, then lists the windows.
// Build with CMake: find_package(Ketra) and target_link_libraries(... Ketra::ketra).
// Run: ./send_cpp HANDLE COUNT
#include <ketra/ketra.hpp>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " HANDLE COUNT\n";
    return 2;
  }
  const auto hwnd = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const long count = std::strtol(argv[2], nullptr, 10);
  try {
    for (long i = 0; i < count; ++i) ketra::send_message(hwnd, 0x0800, 1, 0, 5000);
    for (const ketra_window_info& w : ketra::list_windows()) {
      std::cout << w.hwnd << ' ' << w.pid << ' ' << w.program << '\n';
    }
  } catch (const ketra::Error& e) {
    std::cerr << "window " << hwnd << ": " << e.what() << " (error " << e.code() << ")\n";
    return 1;
  }
  return 0;
}
