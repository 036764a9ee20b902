#include <csignal>
#include <cstdio>

#include "cli.hpp"

int main(int argc, char** argv) {
  // A reader that has gone away is a failed write, which each command reports in its own way
  // (the hook stays silent, status and help exit 1), never a death by SIGPIPE: decided here, once,
  // before anything is written.
  std::signal(SIGPIPE, SIG_IGN);
  return vyr::run_cli(argc, argv, stdout, stderr);
}
