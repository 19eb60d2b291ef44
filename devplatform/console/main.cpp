// vx8-devconsole: the local stand-in of the installation's console (with the
// object store mounted under /vantor/files) and of its setup service.

#include <signal.h>

#include <curl/curl.h>
#include <httplib.h>

#include <cstdio>
#include <thread>

#include "console_api.h"
#include "object_store_proxy.h"
#include "options.h"
#include "setup_service.h"

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Blocks SIGINT and SIGTERM in every thread; one thread waits for them and
// stops the servers.
sigset_t BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = devconsole::ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "vx8-devconsole: %s\n%s", options.error().message().c_str(),
                 devconsole::Usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(devconsole::Usage().c_str(), stderr);
    return 0;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const sigset_t stop_signals = BlockStopSignals();

  httplib::Server console;
  devconsole::MountConsoleApi(console, *options);
  devconsole::ObjectStoreProxy object_store(
      options->moto_url, {options->access_key_id, options->secret_access_key, options->region});
  object_store.Mount(console);

  httplib::Server setup;
  devconsole::SetupRecorder recorder(options->record_dir);
  devconsole::MountSetupService(setup, recorder);

  if (!console.bind_to_port(kLoopback, options->console_port)) {
    std::fprintf(stderr, "vx8-devconsole: cannot listen on %s:%d\n", kLoopback, options->console_port);
    return 1;
  }
  if (!setup.bind_to_port(kLoopback, options->setup_port)) {
    std::fprintf(stderr, "vx8-devconsole: cannot listen on %s:%d\n", kLoopback, options->setup_port);
    return 1;
  }
  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    console.stop();
    setup.stop();
  });
  std::thread setup_thread([&] { setup.listen_after_bind(); });
  std::printf("ready: console on http://%s:%d, setup service on http://%s:%d, object store %s\n",
              kLoopback, options->console_port, kLoopback, options->setup_port,
              options->moto_url.empty() ? "not mounted" : ("in front of " + options->moto_url).c_str());
  std::fflush(stdout);
  console.listen_after_bind();
  setup.stop();
  setup_thread.join();
  // The stopper still waits when the console ended on its own.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  curl_global_cleanup();
  return 0;
}
