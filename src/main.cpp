#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

#include "cli.hpp"
#include "hook_idle_command.hpp"
#include "sqlite.hpp"

namespace {

void configure_sqlite() {
  // vyr runs on one thread, so SQLite's locks between threads and its memory statistics would
  // only cost time. Neither can fail before the first connection, and either failing would
  // change nothing else.
  sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // By default each connection lays out 20 page-cache slots at once, a page fault for each; a
  // notice needs a handful of pages, so let the cache take them as it needs them.
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Only when a connection is about to open: the quiet hook path never opens one.
  vyr::configure_sqlite_before_first_open = configure_sqlite;
  // The host runs the hook at every stop: its plain command line goes straight to it.
  // Its output is written unbuffered and its files are closed, so it leaves without running the
  // static destructors, which would only touch pages to free what the exit frees anyway.
  if (argc == 2 && std::strcmp(argv[1], "hook-idle") == 0) {
    vyr::say_what_the_hook_reads_at_a_terminal();
    std::_Exit(vyr::hook_idle_command());
  }
  return vyr::run_cli(argc, argv, stdout, stderr);
}
