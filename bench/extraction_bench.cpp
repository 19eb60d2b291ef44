// Extraction against 7-Zip: a generated backup of about 1 GiB, zipped by
// 7-Zip with AES-256 and deflate, is extracted by the tool's unzipper and by
// `7z x` with the same password, in turn, in fresh processes; the table gives
// the median time of each, their ratio (target: at most 1.1) and each one's
// peak memory. The outputs of the first round are compared file by file.
//
//   extraction_bench [--rounds N] [--total-mib M] [--work-dir DIR] [--summary FILE]
//
// With --summary the result is also a row of the benchmarks' one table
// (summary_rows.h), as 7z's time over the tool's so that higher is better:
// at least 1/1.1 = 0.91.
//
// Everything generated lives in a fresh folder under DIR (default: the
// system's temporary folder) and is removed at the end.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/archiver/password_protected_unzipper.h"
#include "extraction_backup.h"
#include "child_process.h"
#include "summary_rows.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPassword = "bench backup password";

struct Options {
  int rounds = 3;
  std::uint64_t total_mib = 1024;
  fs::path work_dir = fs::temp_directory_path();
  std::string summary_file;
};

// The tool's time at most this many times 7z's.
constexpr double kTimeRatioTarget = 1.1;

// The child's side: one extraction by the tool's unzipper.
int ExtractWithUnzipper(const char* zip, const char* out) {
  auto unzipper = archiver::NewPasswordProtectedUnzipper(std::string(kPassword));
  auto status = unzipper->Unzip(zip, out);
  if (!status) {
    std::fprintf(stderr, "extraction failed: %s\n", status.error().message().c_str());
    return 1;
  }
  return 0;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return fmt::format("{} {} {}", one, five, fifteen);
}

// A fresh folder, removed with everything in it at the end.
class WorkFolder {
 public:
  explicit WorkFolder(const fs::path& parent) {
    std::string pattern = (parent / "vx8-extraction-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder in " + parent.string());
    path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Whether both folders hold the same files with the same bytes.
bool SameTrees(const fs::path& a, const fs::path& b) {
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(a)) {
    if (!item.is_regular_file()) continue;
    ++files;
    const fs::path other = b / fs::relative(item.path(), a);
    if (!fs::is_regular_file(other) || fs::file_size(other) != item.file_size()) return false;
    std::ifstream left(item.path(), std::ios::binary);
    std::ifstream right(other, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    while (left && right) {
      left.read(x.data(), static_cast<std::streamsize>(x.size()));
      right.read(y.data(), static_cast<std::streamsize>(y.size()));
      if (left.gcount() != right.gcount() || !std::equal(x.begin(), x.begin() + left.gcount(), y.begin())) return false;
    }
  }
  std::size_t other_files = 0;
  for (const auto& item : fs::recursive_directory_iterator(b)) other_files += item.is_regular_file() ? 1 : 0;
  return files > 0 && files == other_files;
}

struct Contender {
  std::string name;
  std::vector<std::string> argv;
  fs::path out;
  std::vector<bench::ProcessCost> runs;
};

// The highest resident high-water mark of its rounds.
long PeakKib(const Contender& contender) {
  long peak = 0;
  for (const auto& run : contender.runs) peak = std::max(peak, run.peak_rss_kib);
  return peak;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) throw std::runtime_error("missing value after " + std::string(arg));
    if (arg == "--rounds") {
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--total-mib") {
      options.total_mib = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--work-dir") {
      options.work_dir = argv[++i];
    } else if (arg == "--summary") {
      options.summary_file = argv[++i];
    } else {
      throw std::runtime_error("unknown option " + std::string(arg));
    }
  }
  return options;
}

int Run(const Options& options) {
  const std::string load_before = LoadAverage();
  WorkFolder work(options.work_dir);
  const fs::path tree = work.path() / "tree";
  const fs::path zip = work.path() / "backup.zip";
  const bench::ExtractionBackupShape shape = bench::ScaledShape(options.total_mib);
  std::printf("extraction: generating %s ...\n", shape.Describe().c_str());
  std::fflush(stdout);
  if (auto written = bench::WriteBackupTree(tree, shape); !written) {
    std::fprintf(stderr, "%s\n", written.error().message().c_str());
    return 1;
  }
  // 7-Zip zips the tree from inside it, so entry names are relative.
  const fs::path here = fs::current_path();
  fs::current_path(tree);
  auto zipped = bench::RunMeasured(
      {.argv = {"7z", "a", "-tzip", "-mm=Deflate", "-mem=AES256", "-p" + std::string(kPassword), zip.string(), "."}});
  fs::current_path(here);
  if (!zipped) {
    std::fprintf(stderr, "7z a: %s\n", zipped.error().message().c_str());
    return 1;
  }
  std::uint64_t tree_bytes = 0;
  for (const auto& item : fs::recursive_directory_iterator(tree)) tree_bytes += item.is_regular_file() ? item.file_size() : 0;
  fs::remove_all(tree);

  std::vector<Contender> contenders = {
      {"vx8 unzipper", {bench::SelfPath(), "--extract", zip.string(), (work.path() / "out-vx8").string()}, work.path() / "out-vx8", {}},
      {"7z x", {"7z", "x", "-p" + std::string(kPassword), "-o" + (work.path() / "out-7z").string(), zip.string()},
       work.path() / "out-7z", {}},
  };
  for (int round = 0; round < options.rounds; ++round) {
    // Taken in turn, the first one changing every round.
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      Contender& contender = contenders[(k + static_cast<std::size_t>(round)) % contenders.size()];
      fs::remove_all(contender.out);
      ::sync();  // the last run's written pages are not flushed during this one
      auto measured = bench::RunMeasured({.argv = contender.argv});
      if (!measured) {
        std::fprintf(stderr, "%s: %s\n", contender.name.c_str(), measured.error().message().c_str());
        return 1;
      }
      contender.runs.push_back(*measured);
    }
    if (round == 0 && !SameTrees(contenders[0].out, contenders[1].out)) {
      std::fprintf(stderr, "extraction: the two extractions differ\n");
      return 1;
    }
  }

  std::printf("\nExtraction of a %.0f MiB backup (%s) zipped by 7-Zip with AES-256 and deflate into %.0f MiB;\n"
              "median of %d rounds taken in turn; load average %s before, %s after\n",
              static_cast<double>(tree_bytes) / (1 << 20), shape.Describe().c_str(),
              static_cast<double>(fs::file_size(zip)) / (1 << 20), options.rounds, load_before.c_str(),
              LoadAverage().c_str());
  std::printf("%-14s %9s %10s %8s  %s\n", "contender", "median s", "cpu s", "peak MiB", "rounds s");
  std::vector<double> medians;
  for (const Contender& contender : contenders) {
    std::vector<double> seconds, cpu;
    std::string rounds;
    for (const auto& run : contender.runs) {
      seconds.push_back(run.seconds);
      cpu.push_back(run.cpu_seconds);
      rounds += fmt::format(" {:.2f}", run.seconds);
    }
    medians.push_back(Median(seconds));
    std::printf("%-14s %9.2f %10.2f %8.1f %s\n", contender.name.c_str(), medians.back(), Median(cpu),
                static_cast<double>(PeakKib(contender)) / 1024, rounds.c_str());
  }
  const double ratio = medians[0] / medians[1];
  std::printf("extraction ratio vx8/7z: %.2f (target at most %.2f: %s)\n", ratio, kTimeRatioTarget,
              ratio <= kTimeRatioTarget ? "met" : "MISSED");
  const bench::SummaryRow row{.phase = "extraction",
                              .subject = fmt::format("{:.0f} MiB backup", static_cast<double>(tree_bytes) / (1 << 20)),
                              .tool = "vx8 unzipper",
                              .contender = "7z x (7z time / tool time)",
                              .ratio = medians[1] / medians[0],
                              .target = 1 / kTimeRatioTarget,
                              .peak_mib = static_cast<double>(PeakKib(contenders[0])) / 1024};
  if (Status appended = bench::AppendSummaryRow(options.summary_file, row); !appended) {
    std::fprintf(stderr, "extraction_bench: %s\n", appended.error().message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--extract") return ExtractWithUnzipper(argv[2], argv[3]);
  try {
    return Run(ParseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "extraction_bench: %s\n", e.what());
    return 1;
  }
}
