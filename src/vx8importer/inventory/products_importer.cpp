#include "vx8importer/inventory/products_importer.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/mongodb/unreachable.h"
#include "commons/fsutil/folder.h"
#include "commons/fsutil/system_error.h"
#include "commons/pathutil/path.h"
#include "commons/strutil/utf8.h"
#include "logger/logger.h"
#include "vx8importer/inventory/instance_workers.h"
#include "vx8importer/inventory/record_read_ahead.h"

namespace vx8importer {
namespace {

// The words that differ between the two inventory files.
struct InventoryFile {
  std::string_view file_name;
  std::string_view subject;      // "Instance file does not exist, ..."
  std::string_view skipping;     // "Skipping instance import"
  std::string_view context;      // "import instances: ..."
  std::string_view completed;    // "Importing instances completed"
  RecordKind kind;
};

constexpr InventoryFile kInstanceFile{"instance.json", "Instance", "Skipping instance import", "import instances",
                                      "Importing instances completed", RecordKind::kInstance};
constexpr InventoryFile kGroupFile{"group.json", "Group", "Skipping group import", "import groups",
                                   "Importing groups completed", RecordKind::kGroup};

// A missing or unexaminable file is skipped; a file that is there is streamed
// by `stream`.
Status ImportInventoryFile(const ProductsImporter& importer, const InventoryFile& file,
                           const std::function<Status(const std::string& path)>& stream) {
  const std::string path = pathutil::JoinPath({importer.data_path(), file.file_name});
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    logger::Info(fmt::format("{} file does not exist, error: {}", file.subject,
                             fsutil::SystemError("stat", path, errno).message()));
    logger::Info(file.skipping);
    return {};
  }
  if (auto processed = stream(path); !processed) {
    return FailWrap(file.context, processed.error());
  }
  logger::Info(file.completed);
  return {};
}

}  // namespace

ProductsImporter::ProductsImporter(std::string_view root, ProgressMeter progress)
    : data_path_(pathutil::JoinPath({root, "data"})),
      vpack_path_(pathutil::JoinPath({root, "vpack"})),
      progress_(std::move(progress)) {}

ProductsImporter NewProductsImporter(std::string_view root) { return ProductsImporter(root); }

void ProductsImporter::RegisterImporter(std::string product_type, std::unique_ptr<ProductImporter> importer) {
  product_importers_.insert_or_assign(std::move(product_type), std::move(importer));
}

void ProductsImporter::SetInstanceWorkers(std::size_t workers, WorkerImportersFactory make) {
  instance_workers_ = workers;
  make_worker_importers_ = std::move(make);
}

Status ProductsImporter::Import() {
  logger::Info("Start importing instances");
  if (auto imported = ImportInstances(); !imported) return FailWrap("import instances", imported.error());
  logger::Info("Start importing groups");
  if (auto imported = ImportGroups(); !imported) return FailWrap("import groups", imported.error());
  logger::Info("Start importing vpack");
  if (auto imported = ImportVpack(); !imported) return FailWrap("import vpack", imported.error());
  return {};
}

Status ProductsImporter::ImportInstances() {
  if (instance_workers_ > 1 && make_worker_importers_) {
    return ImportInventoryFile(*this, kInstanceFile, [this](const std::string& path) {
      return ProcessOnWorkers(path);
    });
  }
  return ImportInventoryFile(*this, kInstanceFile, [this](const std::string& path) {
    return Process(path, RecordKind::kInstance, [this](const InventoryRecord& record, PreparedInstance* prepared) {
      return ImportInstance(record, prepared);
    });
  });
}

Status ProductsImporter::ImportGroups() {
  return ImportInventoryFile(*this, kGroupFile, [this](const std::string& path) {
    return Process(path, RecordKind::kGroup, [this](const InventoryRecord& record, PreparedInstance*) {
      return ImportGroup(record);
    });
  });
}

Status ProductsImporter::Process(const std::string& path, RecordKind kind, const RecordHandler& handler) {
  return StreamRecords(path, kind, [&](RecordReadAhead::ReadRecord& read) -> Status {
    Result<RecordOutcome> handled = handler(read.record, read.prepared.get());
    if (handled) return {};
    LogFailedRecord(handled.error());
    return CheckStoreAfter(handled.error());
  });
}

Status ProductsImporter::ProcessOnWorkers(const std::string& path) {
  InstanceWorkers workers(instance_workers_, make_worker_importers_,
                          [this](const errors::Error& failure) { return CheckStoreAfter(failure); });
  const Status streamed = StreamRecords(path, RecordKind::kInstance, [&](RecordReadAhead::ReadRecord& read) {
    return workers.Submit(std::move(read));
  });
  // The failure that ended the stream comes first: a read error after it is
  // only the feeder stopping.
  if (Status finished = workers.Finish(tally_); !finished) return finished;
  return streamed;
}

Status ProductsImporter::StreamRecords(const std::string& path, RecordKind kind, const RecordSink& take) {
  auto lines = RecordReadAhead::Open(path, kInventoryLineLimit,
                                     kind == RecordKind::kInstance ? InstancePreparation() : nullptr);
  if (!lines) return Fail(lines.error());
  progress_.StartFile(path);
  for (;;) {
    auto line = (*lines)->Next();
    if (!line) return Fail(line.error());
    if (!line->has_value()) return {};
    progress_.RecordDone();
    RecordReadAhead::Line& read = **line;
    if (!read) {
      logger::Error(fmt::format("Failed to unmarshal JSON, error: {}", read.error().message()));
      tally_.CountUnreadable(kind);
      continue;
    }
    RecordReadAhead::ReadRecord record = std::move(*read);
    const Status taken = take(record);
    (*lines)->Release(std::move(record));
    if (!taken) return taken;
  }
}

RecordReadAhead::Prepare ProductsImporter::InstancePreparation() const {
  return [this](const InventoryRecord& record) -> std::shared_ptr<PreparedInstance> {
    const ProductImporter* importer = ImporterOf(product_importers_, record);
    return importer != nullptr ? importer->PrepareInstance(record) : nullptr;
  };
}

Status ProductsImporter::CheckStoreAfter(const errors::Error& failure) const {
  if (!store_check_ || !errors::Is(failure, mongodb::ErrUnreachable)) return {};
  Status answered = store_check_();
  if (answered) return {};
  logger::Error(fmt::format("Store does not answer, ending the import, error: {}", answered.error().message()));
  return Fail(failure);
}

Result<RecordOutcome> ProductsImporter::ImportInstance(const InventoryRecord& record, PreparedInstance* prepared) {
  return DispatchRecord(product_importers_, tally_, record, RecordKind::kInstance, prepared);
}

Result<RecordOutcome> ProductsImporter::ImportGroup(const InventoryRecord& record) {
  return DispatchRecord(product_importers_, tally_, record, RecordKind::kGroup);
}

Status ProductsImporter::ImportVpack() {
  struct stat status {};
  if (::stat(vpack_path_.c_str(), &status) != 0 && errno == ENOENT) {
    logger::Info(fmt::format("Vpack path does not exist, error: {}",
                             fsutil::SystemError("stat", vpack_path_, errno).message()));
    logger::Info("Skipping vpack import");
    return {};
  }
  auto entries = fsutil::ListFolder(vpack_path_);
  if (!entries) return FailWrap("read vpack path", entries.error());
  for (const fsutil::FolderEntry& entry : *entries) {
    if (!entry.is_folder) continue;
    // Folders are named after their product, in any letter case.
    const std::string product_type = strutil::ToUpperUtf8(entry.name);
    const auto importer = product_importers_.find(product_type);
    if (importer == product_importers_.end()) {
      logger::Warn(fmt::format("No vpack importer implementation found for product type: {}", product_type));
      continue;
    }
    Result<VpackOutcome> imported =
        importer->second->ImportVpack(pathutil::JoinPath({vpack_path_, entry.name}), progress_);
    tally_.CountVpack(product_type, imported);
    if (!imported) {
      logger::Error(fmt::format("Failed to import vpack for product type: {}, error: {}", product_type,
                                imported.error().message()));
    } else {
      logger::Info(fmt::format("Successfully imported all vpacks for product type: {}", product_type));
    }
  }
  logger::Info("Importing vpack completed");
  return {};
}

}  // namespace vx8importer
