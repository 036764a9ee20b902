// Times vyr hook-idle on its quiet and emission paths against two floors, interleaved so that
// drifts of the machine touch every kind of run alike, and prints medians, ratios and peak RSS.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_homes.hpp"
#include "sample_summary.hpp"
#include "timed_run.hpp"

namespace bench {
namespace {

namespace fs = std::filesystem;

enum run_kind {
  noop_floor,
  sqlite_floor,
  quiet_path,
  quiet_path_many_perches,
  emission_path,
  emission_path_maximal_changelog,
  emission_path_shuffled_changelog,
  emission_path_large_spool,
  status_small_spool,
  status_large_spool,
  kind_count
};

constexpr std::array<const char*, kind_count> kind_labels = {"no-op (static C)",
                                                             "SQLite floor (static C)",
                                                             "hook-idle, quiet path",
                                                             "hook-idle, quiet, 10k perches",
                                                             "hook-idle, emission path",
                                                             "emission, 8 MiB changelog",
                                                             "emission, 8 MiB shuffled changelog",
                                                             "emission, 1M-row spool",
                                                             "status --session, 2 rows",
                                                             "status --session, 1M rows"};
constexpr std::array<const char*, kind_count> kind_files = {"noop",
                                                            "sqlite-floor",
                                                            "quiet",
                                                            "quiet-many",
                                                            "emission",
                                                            "emission-maximal",
                                                            "emission-shuffled",
                                                            "emission-large",
                                                            "status-small",
                                                            "status-large"};

// The other perches beside the session's own in the home of quiet_path_many_perches.
constexpr int many_perches = 10'000;
// The messages already in the spool of emission_path_large_spool, half of them notices.
constexpr int large_spool_rows = 1'000'000;

// The benchmark's targets: hook latency as a multiple of its floor, and peak memory.
constexpr double quiet_target_ratio = 1.3;
constexpr double emission_target_ratio = 1.2;
constexpr double many_perches_target_ratio = 1.15;
constexpr long rss_target_kib = 4 * 1024;
// With a changelog at its size bound, which vyr holds once in memory, in order or shuffled.
constexpr double maximal_changelog_target_ratio = 4.0;
constexpr long maximal_changelog_rss_target_kib = 16 * 1024;
// Into a spool of a million messages: what an emission does must not grow with the spool.
constexpr double large_spool_target_ratio = 2.0;
// `vyr status` reads the spool's last notice in place: its cost must not grow with the spool
// beyond the rows it reads.
constexpr double status_large_spool_target_ratio = 2.0;

bool is_status(int kind) {
  return kind == status_small_spool || kind == status_large_spool;
}

struct programs {
  std::string vyr;
  std::string noop;
  std::string sqlite_floor;
  std::string rss_probe;
};

// Owns one open file descriptor.
class owned_fd {
 public:
  explicit owned_fd(int fd = -1) : fd_(fd) {}
  owned_fd(owned_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  owned_fd& operator=(owned_fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  owned_fd(const owned_fd&) = delete;
  owned_fd& operator=(const owned_fd&) = delete;
  ~owned_fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Where each kind's output goes, so that a hook that talks is caught after the runs.
class output_files {
 public:
  explicit output_files(const fs::path& directory) : directory_(directory) {
    for (int kind = 0; kind < kind_count; ++kind) {
      out_[kind] = open_file(path(kind, "stdout"));
      err_[kind] = open_file(path(kind, "stderr"));
    }
  }

  int out(int kind) const { return out_[kind].get(); }
  int err(int kind) const { return err_[kind].get(); }
  fs::path path(int kind, const char* stream) const {
    return directory_ / (std::string(kind_files[kind]) + "." + stream);
  }

 private:
  static owned_fd open_file(const fs::path& path) {
    owned_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600));
    if (fd.get() < 0) throw std::runtime_error("cannot create " + path.string());
    return fd;
  }

  fs::path directory_;
  std::array<owned_fd, kind_count> out_;
  std::array<owned_fd, kind_count> err_;
};

struct kind_results {
  std::vector<std::chrono::nanoseconds> elapsed;
  std::vector<std::chrono::nanoseconds> cpu;
  std::vector<long> page_faults;
  long peak_rss_kib = 0;
};

// The home a kind's run works in; the floors get the quiet one's environment, so every run
// starts with an environment of the same size.
fs::path home_of(int kind, const fs::path& root) {
  if (kind == emission_path) return root / "emission-home";
  if (kind == emission_path_maximal_changelog) return root / "emission-maximal-home";
  if (kind == emission_path_shuffled_changelog) return root / "emission-shuffled-home";
  if (kind == quiet_path_many_perches) return root / "quiet-many-home";
  if (kind == emission_path_large_spool || kind == status_large_spool) {
    return root / "emission-large-home";
  }
  if (kind == status_small_spool) return root / "status-small-home";
  return root / "quiet-home";
}

// The plugin root of a kind's run: its home, but for the 8 MiB changelogs, written once.
fs::path plugin_root_of(int kind, const fs::path& root) {
  if (kind == emission_path_maximal_changelog) return root / "maximal-changelog";
  if (kind == emission_path_shuffled_changelog) return root / "shuffled-changelog";
  return home_of(kind, root);
}

// The command line of one run of a kind, in a fresh state where that kind needs one.
std::vector<std::string> prepare(int kind, const programs& tools, const fs::path& root) {
  switch (kind) {
    case noop_floor:
      return {tools.noop};
    case sqlite_floor: {
      const fs::path directory = root / "floor";
      fs::remove_all(directory);
      fs::create_directories(directory);
      return {tools.sqlite_floor, (directory / "spool.db").string()};
    }
    case quiet_path:
    case quiet_path_many_perches:
      return {tools.vyr, "hook-idle"};
    case status_small_spool:
    case status_large_spool:
      return {tools.vyr, "status", "--session", std::string(bench_session), "--json"};
    case emission_path_large_spool:
      // The spool is made once and keeps growing; the sentinel is the old one again.
      write_sentinel_text(home_of(kind, root), sentinel_text(old_version));
      return {tools.vyr, "hook-idle"};
    default: {
      const fs::path home = home_of(kind, root);
      fs::remove_all(home);
      make_hook_home(home, old_version);
      return {tools.vyr, "hook-idle"};
    }
  }
}

long median_of(std::vector<long> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// What a run of each kind must leave behind; an empty text when it did.
std::string check_outcome(int kind, const run_measure& measure, const fs::path& root) {
  if (!measure.exit.success()) {
    return std::string(kind_labels[kind]) + " did not exit with status 0 (" + measure.exit.text() +
           ")";
  }
  if (kind == emission_path || kind == emission_path_maximal_changelog ||
      kind == emission_path_shuffled_changelog || kind == emission_path_large_spool) {
    const fs::path home = home_of(kind, root);
    const std::string sentinel = read_whole_file(home / "last-seen-version.json");
    if (!records_version(sentinel, new_version) ||
        !fs::exists(home / "vyrery" / "bench-perch" / "spool.db")) {
      return "the emission run left no notice or sentinel " + sentinel;
    }
  }
  if (kind == sqlite_floor &&
      (!fs::exists(root / "floor" / "spool.db") || !fs::exists(root / "floor" / "sentinel"))) {
    return "the SQLite floor left no spool or no sentinel";
  }
  return {};
}

double ms(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

const char* verdict(bool met) {
  return met ? "meets the target" : "MISSES the target";
}

// The targets of an emission with an 8 MiB changelog: its median against the emission path's,
// and its peak RSS.
void print_changelog_targets(const char* label, const sample_summary& changelog,
                             const sample_summary& emission, long peak_rss_kib) {
  const double ratio = ms(changelog.median) / ms(emission.median);
  std::printf("emission, %s / emission:  %5.2fx  (target <= %.1fx)   %s\n", label, ratio,
              maximal_changelog_target_ratio, verdict(ratio <= maximal_changelog_target_ratio));
  std::printf("peak RSS, %s:  %5.2f MiB (target < %ld MiB) %s\n", label,
              static_cast<double>(peak_rss_kib) / 1024.0, maximal_changelog_rss_target_kib / 1024,
              verdict(peak_rss_kib < maximal_changelog_rss_target_kib));
}

void print_report(const std::array<kind_results, kind_count>& results, int iterations, int warmup) {
  std::array<sample_summary, kind_count> summary;
  std::printf(
      "vyr hook-idle latency: %d interleaved runs of each kind, after %d warm-up rounds\n\n",
      iterations, warmup);
  std::printf("%-34s %10s %10s %10s %10s %11s %10s\n", "kind", "median", "p10", "p90", "CPU median",
              "page faults", "peak RSS");
  for (int kind = 0; kind < kind_count; ++kind) {
    summary[kind] = summarize(results[kind].elapsed);
    std::printf("%-34s %7.3f ms %7.3f ms %7.3f ms %7.3f ms %11ld %6.2f MiB\n", kind_labels[kind],
                ms(summary[kind].median), ms(summary[kind].p10), ms(summary[kind].p90),
                ms(summarize(results[kind].cpu).median), median_of(results[kind].page_faults),
                static_cast<double>(results[kind].peak_rss_kib) / 1024.0);
  }
  const double quiet_ratio = ms(summary[quiet_path].median) / ms(summary[noop_floor].median);
  const double emission_ratio =
      ms(summary[emission_path].median) / ms(summary[sqlite_floor].median);
  const double many_perches_ratio =
      ms(summary[quiet_path_many_perches].median) / ms(summary[quiet_path].median);
  const long hook_rss =
      std::max(results[quiet_path].peak_rss_kib, results[emission_path].peak_rss_kib);
  std::printf("\nquiet / no-op:            %5.2fx  (target <= %.1fx)   %s\n", quiet_ratio,
              quiet_target_ratio, verdict(quiet_ratio <= quiet_target_ratio));
  std::printf("emission / SQLite floor:  %5.2fx  (target <= %.1fx)   %s\n", emission_ratio,
              emission_target_ratio, verdict(emission_ratio <= emission_target_ratio));
  std::printf("quiet 10k perches / quiet:  %5.2fx  (target <= %.2fx)  %s\n", many_perches_ratio,
              many_perches_target_ratio, verdict(many_perches_ratio <= many_perches_target_ratio));
  std::printf("peak RSS of a hook run:   %5.2f MiB (target <= %ld MiB) %s\n",
              static_cast<double>(hook_rss) / 1024.0, rss_target_kib / 1024,
              verdict(hook_rss <= rss_target_kib));
  print_changelog_targets("8 MiB changelog", summary[emission_path_maximal_changelog],
                          summary[emission_path],
                          results[emission_path_maximal_changelog].peak_rss_kib);
  print_changelog_targets("8 MiB shuffled changelog", summary[emission_path_shuffled_changelog],
                          summary[emission_path],
                          results[emission_path_shuffled_changelog].peak_rss_kib);
  const double large_spool_ratio =
      ms(summary[emission_path_large_spool].median) / ms(summary[emission_path].median);
  std::printf("emission, 1M-row spool / emission:  %5.2fx  (target <= %.1fx)   %s\n",
              large_spool_ratio, large_spool_target_ratio,
              verdict(large_spool_ratio <= large_spool_target_ratio));
  const double status_ratio =
      ms(summary[status_large_spool].median) / ms(summary[status_small_spool].median);
  std::printf("status, 1M rows / status, 2 rows:  %5.2fx  (target <= %.1fx)   %s\n", status_ratio,
              status_large_spool_target_ratio,
              verdict(status_ratio <= status_large_spool_target_ratio));
}

// Output a run should not have made: a hook never writes stdout, and no kind writes stderr.
std::string unexpected_output(const output_files& files) {
  std::string found;
  for (int kind = 0; kind < kind_count; ++kind) {
    for (const char* stream : {"stdout", "stderr"}) {
      if (is_status(kind) && std::string_view(stream) == "stdout") continue;  // its report
      const std::string text = read_whole_file(files.path(kind, stream));
      if (!text.empty()) {
        found += std::string(kind_labels[kind]) + " wrote to " + stream + ": " + text + "\n";
      }
    }
  }
  return found;
}

void flush_file_system(const fs::path& path) {
  const owned_fd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0 || ::syncfs(directory.get()) != 0) {
    throw std::runtime_error("cannot flush " + path.string());
  }
}

// One run of a kind, checked; with `rss_file`, run under the RSS probe, which records the peak
// resident set there.
run_measure run_once(int kind, const programs& tools, const fs::path& root,
                     const output_files& files, const fs::path* rss_file = nullptr) {
  std::vector<std::string> argv = prepare(kind, tools, root);
  if (rss_file != nullptr) argv.insert(argv.begin(), {tools.rss_probe, rss_file->string()});
  const spawn_plan plan(std::move(argv),
                        hook_environment(home_of(kind, root), plugin_root_of(kind, root)),
                        std::string(bench_payload));
  // The preparation's file-system changes go to disk now; left pending, they would be committed
  // by the timed run's first disk sync and billed to it.
  flush_file_system(root);
  const run_measure measure = run_timed(plan, files.out(kind), files.err(kind));
  if (const std::string problem = check_outcome(kind, measure, root); !problem.empty()) {
    throw std::runtime_error(problem);
  }
  return measure;
}

int run_benchmark(const programs& tools, int iterations, int warmup, int rss_runs) {
  const scratch_root scratch;
  const fs::path& root = scratch.path();
  make_hook_home(root / "quiet-home", new_version);
  make_hook_home(root / "quiet-many-home", new_version);
  add_other_perches(root / "quiet-many-home", many_perches);
  write_maximal_changelog(plugin_root_of(emission_path_maximal_changelog, root));
  write_shuffled_changelog(plugin_root_of(emission_path_shuffled_changelog, root));
  make_hook_home(home_of(emission_path_large_spool, root), old_version);
  fill_spool(home_of(emission_path_large_spool, root), large_spool_rows);
  make_hook_home(home_of(status_small_spool, root), old_version);
  fill_spool(home_of(status_small_spool, root), 2);
  const output_files files(root);

  std::array<kind_results, kind_count> results;
  for (int round = 0; round < warmup + iterations; ++round) {
    // Each round starts with another kind, so no kind always follows the same one.
    for (int step = 0; step < kind_count; ++step) {
      const int kind = (round + step) % kind_count;
      const run_measure measure = run_once(kind, tools, root, files);
      if (round < warmup) continue;
      results[kind].elapsed.push_back(measure.elapsed);
      results[kind].cpu.push_back(measure.cpu);
      results[kind].page_faults.push_back(measure.page_faults);
    }
  }
  const fs::path rss_file = root / "peak-rss";
  for (int round = 0; round < rss_runs; ++round) {
    for (int kind = 0; kind < kind_count; ++kind) {
      run_once(kind, tools, root, files, &rss_file);
      const long kib = std::stol(read_whole_file(rss_file));
      results[kind].peak_rss_kib = std::max(results[kind].peak_rss_kib, kib);
    }
  }

  if (const std::string found = unexpected_output(files); !found.empty()) {
    std::fprintf(stderr, "hook_latency: %s", found.c_str());
    return 1;
  }
  for (const char* home : {"quiet-home", "quiet-many-home"}) {
    if (read_whole_file(root / home / "last-seen-version.json") != sentinel_text(new_version)) {
      std::fprintf(stderr, "hook_latency: a quiet-path run changed the sentinel in %s\n", home);
      return 1;
    }
  }
  print_report(results, iterations, warmup);
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  CLI::App app{"Times vyr hook-idle against a static no-op and a static SQLite floor."};
  bench::programs tools;
  int iterations = 400;
  int warmup = 20;
  int rss_runs = 10;
  app.add_option("--vyr", tools.vyr, "The vyr executable")->required()->check(CLI::ExistingFile);
  app.add_option("--noop", tools.noop, "The no-op floor")->required()->check(CLI::ExistingFile);
  app.add_option("--sqlite-floor", tools.sqlite_floor, "The SQLite floor")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("--rss-probe", tools.rss_probe, "The peak RSS probe")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("--iterations", iterations, "Timed runs of each kind")->check(CLI::PositiveNumber);
  app.add_option("--warmup", warmup, "Untimed rounds first")->check(CLI::NonNegativeNumber);
  app.add_option("--rss-runs", rss_runs, "Untimed runs of each kind under the RSS probe")
      ->check(CLI::PositiveNumber);
  CLI11_PARSE(app, argc, argv);
  try {
    return bench::run_benchmark(tools, iterations, warmup, rss_runs);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hook_latency: %s\n", error.what());
    return 1;
  }
}
