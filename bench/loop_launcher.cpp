/*
 * Runs a benchmark loop in a child process against a database server started just for it.
 * LaunchLoop is the parent's side: it starts the server, runs this same program with the child
 * flag, and reads the figures back from a result file. RunLoopChild is the other side: it parses
 * those arguments, connects, runs the loop and writes that file. The two sides agree on the
 * argument order, the password variable and the result format, so a change to one needs the same
 * change in the other.
 */
#include "loop_launcher.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "child_process.h"
#include "common/mongodb/client.h"
#include "commons/workers/large_blocks.h"
#include "mongod_server.h"

namespace bench {
namespace {

constexpr const char* kChildFlag = "--loop-child";
// The database password reaches the child through its environment, never
// its command line, which every user of the machine can read.
constexpr const char* kPasswordVariable = "VX8_BENCH_MONGO_PASSWORD";

// A file that can't be opened reads as an empty string, so a missing result is left to
// ParseLoopResult to judge.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// For the parent's own connection; the child gets the CA file through its launch environment
// instead.
Result<mongodb::Client> Connect(const testsupport::MongodServer& server) {
  ::setenv(mongodb::kTlsCaFileVariable, server.ca_file().c_str(), 1);
  return mongodb::NewClient(server.host_port(), server.user(), server.password(), "admin", "majority");
}

}  // namespace

bool IsLoopChild(const std::vector<std::string>& args) { return !args.empty() && args[0] == kChildFlag; }

Result<LaunchedLoop> LaunchLoop(const LoopLaunch& loop) {
  const InventoryCase& inventory_case = loop.inventory_case;
  auto server = testsupport::MongodServer::Start({.command_log = loop.record_calls,
                                                  .command_delay_ms = loop.latency_ms,
                                                  .stall_after_commands = loop.stall_after_commands,
                                                  .stall_ms = loop.stall_ms,
                                                  .source_dir = VX8_SOURCE_DIR});
  if (!server) return Fail(server.error());
  const std::string name = fmt::format("{}/{}-{}-{}-{}ms-{}w", loop.work_dir, inventory_case.name(),
                                       LoopName(loop.kind), loop.count, loop.latency_ms, loop.workers);
  const std::string result_file = name + ".result";
  // The name depends only on the loop's settings, so repeated rounds share it. Without the
  // removal, figures from an earlier round could be read as this one's.
  std::remove(result_file.c_str());
  // RunLoopChild reads these nine arguments by position, the flag being number 0. The latency is
  // not among them, since the server applies it.
  const ChildLaunch launch{
      .args = {kChildFlag, std::string(inventory_case.name()), std::string(LoopName(loop.kind)),
               std::to_string(loop.count), std::to_string(loop.workers), loop.root, (*server)->host_port(),
               (*server)->user(), result_file},
      .env = {{kPasswordVariable, (*server)->password()}, {mongodb::kTlsCaFileVariable, (*server)->ca_file()}},
      .log_file = name + ".log"};
  if (Status ran = RunSelf(launch); !ran) {
    return FailWrap(fmt::format("{} {} loop, N={}, {} ms, {} workers", inventory_case.name(), LoopName(loop.kind),
                                loop.count, loop.latency_ms, loop.workers),
                    ran.error());
  }

  LaunchedLoop launched;
  Result<LoopResult> result = ParseLoopResult(ReadFile(result_file));
  if (!result) return Fail(result.error());
  launched.result = *result;
  if (loop.record_calls) {
    // The log is taken before the parent connects, so that it holds none of the commands that read
    // the stored documents.
    launched.calls = (*server)->CommandLog();
    Result<mongodb::Client> client = Connect(**server);
    if (!client) return Fail(client.error());
    Result<std::vector<std::string>> documents = inventory_case.StoredDocuments(*client);
    if (!documents) return Fail(documents.error());
    launched.documents = std::move(*documents);
  }
  return launched;
}

// Exits with 2 for unusable arguments or a missing password, 1 when connecting, running or writing
// fails, and 0 once the result is written.
int RunLoopChild(const std::vector<std::string>& args) {
  // As the program itself does, so that its memory is measured as it runs.
  workers::ReturnLargeBlocksWhenFreed();
  if (args.size() != 9) {
    std::fprintf(stderr, "%s expects: case kind count workers root host:port user result-file\n", kChildFlag);
    return 2;
  }
  const InventoryCase* inventory_case = CaseNamed(args[1]);
  const std::optional<LoopKind> kind = ParseLoopName(args[2]);
  const std::size_t count = std::strtoull(args[3].c_str(), nullptr, 10);
  // Text without digits parses as 0, which the check below turns away.
  const std::size_t workers = std::strtoull(args[4].c_str(), nullptr, 10);
  const std::string& root = args[5];
  const char* password = std::getenv(kPasswordVariable);
  if (inventory_case == nullptr || !kind || workers == 0 || password == nullptr) {
    std::fprintf(stderr, "%s: unknown case or loop, no workers, or no %s\n", kChildFlag, kPasswordVariable);
    return 2;
  }
  // `password` points into the environment, so the variable may be removed only after this call
  // has used it.
  Result<mongodb::Client> client = mongodb::NewClient(args[6], args[7], password, "admin", "majority");
  ::unsetenv(kPasswordVariable);
  if (!client) {
    std::fprintf(stderr, "%s\n", client.error().message().c_str());
    return 1;
  }
  Result<LoopResult> result = RunLoop(*inventory_case, *kind, *client, root, count, workers);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message().c_str());
    return 1;
  }
  std::ofstream out(args[8], std::ios::binary | std::ios::trunc);
  out << FormatLoopResult(*result);
  // Closing flushes the buffer, so a failed write shows in the stream's state before the exit
  // status is chosen.
  out.close();
  return out ? 0 : 1;
}

}  // namespace bench
