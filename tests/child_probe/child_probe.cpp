// A stand-in for the tool in runner tests; its first argument picks what it does:
//   write-both N      N bytes of a pattern on stdout, then N other bytes on stderr
//   echo-stdin        copies standard input to standard output
//   exit K            exits with code K without reading standard input
//   kill-self SIGNUM  kills itself with the signal
//   signals           prints "sigpipe=default|ignored" and "blocked=" with the blocked signals
//   anything else     prints each argument, a "--" line, then each environment entry, one a line
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void write_pattern(std::FILE* stream, std::size_t size, char first) {
  std::string chunk;
  for (int i = 0; i < 26; ++i) chunk += static_cast<char>(first + i);
  for (std::size_t written = 0; written < size; written += chunk.size()) {
    const std::size_t n = std::min(chunk.size(), size - written);
    std::fwrite(chunk.data(), 1, n, stream);
  }
  std::fflush(stream);
}

void echo_stdin() {
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
    std::fwrite(buffer, 1, got, stdout);
}

void print_signals() {
  struct sigaction pipe_action {};
  ::sigaction(SIGPIPE, nullptr, &pipe_action);
  std::printf("sigpipe=%s\n", pipe_action.sa_handler == SIG_IGN ? "ignored" : "default");
  sigset_t blocked;
  ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
  std::printf("blocked=");
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&blocked, signal) == 1) std::printf("%d,", signal);
  }
  std::printf("\n");
}

void report(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::printf("%s\n", argv[i]);
  std::printf("--\n");
  for (char** entry = environ; *entry != nullptr; ++entry) std::printf("%s\n", *entry);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const char* value = argc > 2 ? argv[2] : "0";
  if (mode == "write-both") {
    const auto size = std::strtoull(value, nullptr, 10);
    write_pattern(stdout, size, 'a');
    write_pattern(stderr, size, 'A');
  } else if (mode == "echo-stdin") {
    echo_stdin();
  } else if (mode == "exit") {
    return std::atoi(value);
  } else if (mode == "signals") {
    print_signals();
  } else if (mode == "kill-self") {
    ::kill(::getpid(), std::atoi(value));
    ::pause();
  } else {
    report(argc, argv);
  }
  return 0;
}
