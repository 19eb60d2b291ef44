/*
 * Renders three JSON answers from the options once, at mount time, and registers a GET handler for
 * each. Requests only get the stored text back, so a later change to the options does not show.
 */
#include "console_api.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace devconsole {

void MountConsoleApi(httplib::Server& server, const Options& options) {
  const std::string well_known =
      nlohmann::json{{"version", options.version}, {"productId", options.product_id}}.dump();
  const std::string init_status = nlohmann::json{{"status", options.init_status}}.dump();
  const std::string trace_log = nlohmann::json{{"loggerMaxSizeInMBs", options.logger.max_size_mbs},
                                               {"loggerMaxAgeInDays", options.logger.max_age_days},
                                               {"loggerMaxBackups", options.logger.max_backups},
                                               {"loggerLogLevel", options.logger.log_level}}
                                .dump();
  // The body is moved into the returned handler, which must own it: handlers run after this
  // function's local strings are gone.
  const auto answer = [](std::string body) {
    return [body = std::move(body)](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, "application/json");
    };
  };
  server.Get("/console/.well-known", answer(well_known));
  server.Get("/console/op/init/status", answer(init_status));
  server.Get("/console/op/internal/trace-log", answer(trace_log));
}

}  // namespace devconsole
