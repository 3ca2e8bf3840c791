// Inside the browser shell only (Asio types): one HTTP connection, upgraded to a bridge session when a
// page of our own origin opens /bridge.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "shell/bridge.hpp"
#include "shell/browser/page_hub.hpp"
#include "shell/page_files.hpp"

namespace mireval::shell {

// What every connection shares; lives as long as the shell.
struct BrowserServer {
  std::span<const PageFile> page;
  uint16_t port{0};
  // This run's key: the bridge admits only connections that present it (resource/run_key.hpp).
  std::string key;
  Bridge* bridge{nullptr};
  std::shared_ptr<PageHub> hub;
  // The page-loaded hook; run on an executor task for every bridge connection.
  std::function<void()> pageReady;
};

void startHttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<const BrowserServer> server);

}  // namespace mireval::shell
