/*
 * Adds one tab-separated line to the shared summary file, writing the column names first if there
 * is no content yet.
 */
#include "summary_rows.h"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

namespace bench {

Status AppendSummaryRow(const std::string& path, const SummaryRow& row) {
  if (path.empty()) return {};
  std::error_code error;
  const bool fresh = !std::filesystem::exists(path, error) || std::filesystem::file_size(path, error) == 0;
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (fresh) out << "phase\tcase/size\ttool\tcontender\tratio\ttarget\ttool peak MiB\n";
  // The mark compares the unrounded ratio: 0.9499 against 0.95 prints as "0.950*".
  out << fmt::format("{}\t{}\t{}\t{}\t{:.3f}{}\t{:.2f}\t{:.1f}\n", row.phase, row.subject, row.tool, row.contender,
                     row.ratio, row.ratio >= row.target ? "" : "*", row.target, row.peak_mib);
  // Closing flushes the buffer, so a failed write shows in the stream state tested next.
  out.close();
  if (!out) return Fail(fmt::format("append to the summary {}: not writable", path));
  return {};
}

}  // namespace bench
