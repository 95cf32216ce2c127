// A window received inside Qt's event loop (QCoreApplication), beside a notifier that reads
// standard input: the thread's queue descriptor is watched with a QSocketNotifier. Prints each
// message of its own (KETRA_WM_USER and up, answered with wparam + 1) and each line it reads;
// quits on WM_CLOSE. Built by CMakeLists.txt here when Qt 6 is found.
#include <ketra/ketra.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <string>

namespace {

std::int64_t OnMessage(void*, std::uint32_t, std::uint32_t msg, std::uint64_t wparam, std::int64_t) {
  if (msg == KETRA_WM_CLOSE) ketra_post_quit_message(0);
  if (msg < KETRA_WM_USER) return 0;
  std::printf("message 0x%04x wparam %llu\n", static_cast<unsigned>(msg), static_cast<unsigned long long>(wparam));
  std::fflush(stdout);
  return static_cast<std::int64_t>(wparam) + 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::uint32_t hwnd = 0;
  int queue = -1;
  int error = ketra_window_create("QtLoopExample", "Qt loop", OnMessage, nullptr, 0, &hwnd);
  if (error == 0) error = ketra_queue_fd(&queue);
  if (error != 0) {
    std::fprintf(stderr, "cannot receive: %s\n", ketra_strerror(error));
    return 1;
  }
  std::printf("handle %u\n", hwnd);
  std::fflush(stdout);

  QSocketNotifier queueNotifier(queue, QSocketNotifier::Read);
  QObject::connect(&queueNotifier, &QSocketNotifier::activated, [&] {
    int quit = 0;
    int code = 0;
    if (ketra_dispatch_pending(&quit, &code) != 0 || quit) {
      queueNotifier.setEnabled(false);
      app.exit(code);
    }
  });

  std::string line;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char chunk[256];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      input.setEnabled(false);  // end of input
      return;
    }
    line.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
      std::printf("input %s\n", line.substr(0, end).c_str());
    }
    std::fflush(stdout);
  });

  const int code = QCoreApplication::exec();
  ketra_window_destroy(hwnd);
  std::printf("quit %d\n", code);
  return 0;
}
