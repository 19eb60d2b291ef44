#pragma once

// The threads and database connections of the inventory's instance workers,
// made before the run writes anything: a host that cannot give them (a limit
// on threads or address space, a database that refuses more connections)
// ends the run with an error and nothing written, instead of half-way.
//
// Each worker has a thread and a client of its own from one pool, connected
// here, so the pool ends quietly (client_pool.h says why that matters). The
// crew outlives the products importer that uses it, and ends before the run's
// own client.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/mongodb/client.h"
#include "common/mongodb/client_pool.h"
#include "commons/workers/keyed_workers.h"
#include "errors/error.h"
#include "vx8importer/inventory/product_importer.h"
#include "vx8importer/run/product_importer_registry.h"
#include "vx8importer/run/version_gate.h"

namespace vx8importer {

class InstanceWorkerCrew {
 public:
  // More workers than this gain nothing (each waits on the same database)
  // and cost a thread, a connection and their memory each.
  static constexpr std::size_t kMaxWorkers = 256;

  // The crew for `requested` workers (the run's numOfWorkers): none for 0 or
  // 1, which ask for every record on the run's own thread; above kMaxWorkers,
  // kMaxWorkers, with a warning that names both numbers. The clients are like
  // `like`. Fails with the thread or the connection that could not be made.
  // A run starts one: the import's for its instances, a verification's for
  // the records of both inventory files.
  static Result<InstanceWorkerCrew> Start(std::uint64_t requested, const mongodb::Client& like);

  // No workers: every record on the run's own thread.
  bool empty() const { return threads_ == nullptr; }

  // The threads, for the products importer; once.
  std::unique_ptr<workers::KeyedWorkers> TakeThreads() { return std::move(threads_); }

  // For a step that keeps the workers from one file to the next instead (a
  // verification): the threads, while not taken, and the client of the
  // worker whose index a job of theirs is given.
  workers::KeyedWorkers* threads() { return threads_.get(); }
  const mongodb::Client& client(std::size_t worker) const { return connections_->clients[worker]; }

  // Builds, each time it is called, the importers of `table` for `generation`
  // on the next worker's client, with the rest of `dependencies` shared; as
  // many times as there are workers, and fails when called once more. `table`
  // and what `dependencies` refers to must outlive the importers made.
  WorkerImportersFactory Importers(std::span<const ProductImporterRegistration> table, TargetGeneration generation,
                                   const ProductImporterDependencies& dependencies) const;

 private:
  // The clients go back to the pool before the pool goes.
  struct Connections {
    std::unique_ptr<mongodb::ClientPool> pool;
    std::vector<mongodb::Client> clients;
  };

  InstanceWorkerCrew() = default;
  // The workers `requested` gets: as many, but at most kMaxWorkers, with a
  // warning that names both numbers when it asks for more.
  static std::size_t WorkerCount(std::uint64_t requested);

  std::shared_ptr<Connections> connections_;
  std::unique_ptr<workers::KeyedWorkers> threads_;
};

}  // namespace vx8importer
