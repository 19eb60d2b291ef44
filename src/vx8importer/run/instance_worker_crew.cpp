/*
 * Gives each parallel worker a thread and a connected database client, and builds importers bound
 * to that client. Start assembles everything in locals and fills the crew last, so an early
 * failure returns only the error. Importers returns a factory that hands out the clients in index
 * order.
 */
#include "vx8importer/run/instance_worker_crew.h"

#include <utility>

#include <fmt/format.h>

#include "logger/logger.h"
#include "vx8importer/inventory/instance_workers.h"

namespace vx8importer {

// Compares the 64-bit request before narrowing it, so a huge number cannot wrap to a small one;
// 300 gives 256.
std::size_t InstanceWorkerCrew::WorkerCount(std::uint64_t requested) {
  if (requested <= kMaxWorkers) return static_cast<std::size_t>(requested);
  logger::Warn("Number of workers lowered to what the run can use",
               {logger::Any("numOfWorkers", requested), logger::Any("workers", kMaxWorkers)});
  return kMaxWorkers;
}

Result<InstanceWorkerCrew> InstanceWorkerCrew::Start(std::uint64_t requested, const mongodb::Client& like) {
  InstanceWorkerCrew crew;
  // Both pointers stay null here, which is what empty() and the factory's client count rely on.
  if (requested <= 1) return crew;
  const std::size_t workers = WorkerCount(requested);

  auto pool = mongodb::ClientPool::Like(like, workers);
  if (!pool) return Fail(pool.error());
  auto connections = std::make_shared<Connections>();
  connections->pool = std::make_unique<mongodb::ClientPool>(std::move(*pool));
  for (std::size_t i = 0; i < workers; ++i) {
    auto client = connections->pool->TakeConnected();
    if (!client) return FailWrap(fmt::format("connect worker {} of {}", i + 1, workers), client.error());
    connections->clients.push_back(std::move(*client));
  }
  auto threads = workers::KeyedWorkers::Start(workers, InstanceWorkers::kQueueDepth);
  if (!threads) return Fail(threads.error());
  crew.connections_ = std::move(connections);
  crew.threads_ = std::move(*threads);
  return crew;
}

WorkerImportersFactory InstanceWorkerCrew::Importers(std::span<const ProductImporterRegistration> table,
                                                     TargetGeneration generation,
                                                     const ProductImporterDependencies& dependencies) const {
  // The position lives in the factory itself, so a second factory from the same crew starts again
  // at client 0.
  return [connections = connections_, next = std::size_t{0}, table, generation,
          dependencies]() mutable -> Result<WorkerImporters> {
    const std::size_t clients = connections ? connections->clients.size() : 0;
    // With 4 clients the fifth call fails as "worker 5 of 4"; an empty crew fails at the first
    // call.
    if (next >= clients) return Fail(fmt::format("no connection for worker {} of {}", next + 1, clients));
    const mongodb::Client& own = connections->clients[next++];
    const ProductImporterDependencies on_own_client{dependencies.root_account_id, own, dependencies.s3,
                                                    dependencies.pass, dependencies.records_in_flight};
    // The connections travel with the importers, which are built on a client stored in them.
    return WorkerImporters{connections, MakeProductImporters(table, generation, on_own_client)};
  };
}

}  // namespace vx8importer
