#include "vx8importer/inventory/products_importer.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/mongodb/unreachable.h"
#include "commons/fsutil/folder.h"
#include "commons/fsutil/system_error.h"
#include "commons/pathutil/path.h"
#include "commons/strutil/utf8.h"
#include "logger/logger.h"

namespace vx8importer {

struct ProductsImporter::InventoryFile {
  std::string_view file_name;
  std::string_view subject;      // "Instance file does not exist, ..."
  std::string_view skipping;     // "Skipping instance import"
  std::string_view context;      // "import instances: ..."
  std::string_view completed;    // "Importing instances completed"
  RecordKind kind;
};

const ProductsImporter::InventoryFile ProductsImporter::kInstanceFile{
    "instance.json", "Instance", "Skipping instance import", "import instances", "Importing instances completed",
    RecordKind::kInstance};
const ProductsImporter::InventoryFile ProductsImporter::kGroupFile{
    "group.json", "Group", "Skipping group import", "import groups", "Importing groups completed", RecordKind::kGroup};

ProductsImporter::ProductsImporter(std::string_view root, ProgressMeter progress)
    : data_path_(pathutil::JoinPath({root, "data"})),
      vpack_path_(pathutil::JoinPath({root, "vpack"})),
      progress_(std::move(progress)) {}

ProductsImporter NewProductsImporter(std::string_view root) { return ProductsImporter(root); }

void ProductsImporter::RegisterImporter(std::string product_type, std::unique_ptr<ProductImporter> importer) {
  product_importers_.insert_or_assign(std::move(product_type), std::move(importer));
}

void ProductsImporter::SetInstanceWorkers(std::unique_ptr<workers::KeyedWorkers> threads,
                                          WorkerImportersFactory make) {
  instance_workers_ = std::move(threads);
  make_worker_importers_ = std::move(make);
}

void ProductsImporter::UsePreviewLedger(std::shared_ptr<PreviewLedger> ledger) {
  for (auto& [type, importer] : product_importers_) importer->UsePreviewLedger(ledger);
  if (!make_worker_importers_) return;
  make_worker_importers_ = [make = std::move(make_worker_importers_), ledger]() -> Result<WorkerImporters> {
    Result<WorkerImporters> made = make();
    if (!made) return made;
    for (auto& [type, importer] : made->importers) importer->UsePreviewLedger(ledger);
    return made;
  };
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
  return ImportFile(kInstanceFile, instance_workers_ && make_worker_importers_);
}

Status ProductsImporter::ImportGroups() { return ImportFile(kGroupFile, false); }

Status ProductsImporter::ImportFile(const InventoryFile& file, bool on_workers) {
  const std::string path = pathutil::JoinPath({data_path_, file.file_name});
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    logger::Info(fmt::format("{} file does not exist, error: {}", file.subject,
                             fsutil::SystemError("stat", path, errno).message()));
    logger::Info(file.skipping);
    return {};
  }
  std::optional<InstanceWorkers> workers;
  if (on_workers) {
    workers.emplace(std::move(instance_workers_), make_worker_importers_,
                    [this](const errors::Error& failure) { return CheckStoreAfter(failure); });
  }
  Status streamed = StreamRecords(path, static_cast<std::uint64_t>(status.st_size), file.kind, workers ? &*workers : nullptr);
  // The failure that ended the stream on a worker comes first: a read error
  // after it is only the feeding stopping.
  if (workers) {
    if (Status finished = workers->Finish(tally_); !finished) streamed = std::move(finished);
  }
  if (!streamed) return FailWrap(file.context, streamed.error());
  logger::Info(file.completed);
  return {};
}

Status ProductsImporter::StreamRecords(const std::string& path, std::uint64_t size, RecordKind kind,
                                       InstanceWorkers* workers) {
  auto lines = RecordReadAhead::Open(path, kInventoryLineLimit, [this, kind](const InventoryRecord& record) {
    const ProductImporter* importer = ImporterOf(product_importers_, record);
    return importer != nullptr ? importer->Prepare(kind, record) : nullptr;
  });
  if (!lines) return Fail(lines.error());
  progress_.StartFile(path, size);
  for (;;) {
    auto line = (*lines)->Next();
    if (!line) return Fail(line.error());
    if (!line->has_value()) return {};
    progress_.RecordDone((*lines)->bytes_taken());
    RecordReadAhead::Line& read = **line;
    if (!read) {
      FailedRecord failed = FailedRecordAt(kind, (*lines)->line_number(), nullptr, read.error());
      LogUnreadableLine(failed);
      tally_.CountUnreadable(kind);
      tally_.ListFailure(std::move(failed), read.error());
      continue;
    }
    // Handed to a worker, the record is freed there; imported here, it is
    // freed on the reading thread.
    if (workers != nullptr) {
      if (Status submitted = workers->Submit(std::move(*read)); !submitted) return submitted;
      continue;
    }
    const Result<RecordOutcome> imported =
        ImportPrepared(product_importers_, tally_, read->record, read->prepared.get(), kind);
    if (!imported) ReportFailedRecord(tally_, kind, read->line, read->record, imported.error());
    (*lines)->Release(std::move(*read));
    if (imported) continue;
    // A failure here ends the stream with it.
    if (Status go_on = CheckStoreAfter(imported.error()); !go_on) return go_on;
  }
}

Result<RecordOutcome> ProductsImporter::ImportRecord(RecordKind kind, const InventoryRecord& record) {
  return ImportPrepared(product_importers_, tally_, record, nullptr, kind);
}

Status ProductsImporter::CheckStoreAfter(const errors::Error& failure) const {
  if (!store_check_ || !errors::Is(failure, mongodb::ErrUnreachable)) return {};
  Status answered = store_check_();
  if (answered) return {};
  logger::Error(fmt::format("Store does not answer, ending the import, error: {}", answered.error().message()));
  return Fail(failure);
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
    // A verification's lines say what it did: it checked, it imported nothing.
    const bool verifying = pass_ == Pass::kVerify;
    if (!imported) {
      logger::Error(fmt::format("Failed to {} vpack for product type: {}, error: {}", verifying ? "check" : "import",
                                product_type, imported.error().message()));
    } else {
      logger::Info(fmt::format("{} all vpacks for product type: {}", verifying ? "Checked" : "Successfully imported",
                               product_type));
    }
  }
  logger::Info(pass_ == Pass::kVerify ? "Checking vpack completed" : "Importing vpack completed");
  return {};
}

}  // namespace vx8importer
