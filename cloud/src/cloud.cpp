#include "cloud.hpp"

#include <filesystem>

#include "api/accounts.hpp"
#include "base/log.hpp"
#include "api/fonts_and_transfer.hpp"
#include "api/content.hpp"
#include "api/dev_paths.hpp"
#include "api/highlights.hpp"
#include "api/models.hpp"
#include "api/materials.hpp"
#include "api/narration.hpp"
#include "api/notices.hpp"
#include "store/schema.hpp"
#include "store/secrets.hpp"
#include "api/storyboard.hpp"
#include "store/seed_content.hpp"
#include "store/voice_store.hpp"
#include "api/voices.hpp"

namespace mireval::cloud {

namespace {

// The SQLite file of a data folder. A folder written before the cloud had its name keeps its
// devcloud.db, opened in place with every account, material and task.
std::string sqliteFile(const std::string& dataDir) {
  const auto folder = std::filesystem::path(dataDir);
  std::error_code ec;
  if (!std::filesystem::exists(folder / "cloud.db", ec) && std::filesystem::exists(folder / "devcloud.db", ec)) {
    return (folder / "devcloud.db").string();
  }
  return (folder / "cloud.db").string();
}

std::string instanceName(const NodeSettings& nodes) {
  return nodes.instance.empty() ? secrets::newToken().substr(0, 12) : nodes.instance;
}

}  // namespace

Cloud::Cloud(Settings settings, NodeSettings nodes)
    : settings_{std::move(settings)},
      nodes_{std::move(nodes)},
      hub_{instanceName(nodes_)},
      router_{[this](const std::string& token) { return findCaller(*db_, token); }} {}

Result<std::unique_ptr<Cloud>> Cloud::start(Settings settings, NodeSettings nodes) {
  std::unique_ptr<Cloud> cloud(new Cloud(std::move(settings), std::move(nodes)));
  if (auto opened = cloud->open(); !opened) return fail(opened.error());
  return cloud;
}

Status Cloud::open() {
  std::error_code ec;
  std::filesystem::create_directories(settings_.dataDir, ec);
  if (ec) return fail(errors::format("cannot create {}: {}", settings_.dataDir, ec.message()));
  auto db = Database::connect(nodes_.database.empty() ? sqliteFile(settings_.dataDir) : nodes_.database);
  if (!db) return fail(db.error());
  db_ = std::move(*db);
  try {
    // Instances starting together on one database take turns.
    db_->transaction([&] {
      db_->lockForSetup();
      createSchema(*db_);
      seedVoiceCatalogue(*db_, settings_.config.speech);
      seedContent(*db_, settings_.config);
      for (const auto& account : settings_.accounts) ensureAccount(*db_, account);
    });
    auto relay = PushRelay::start(*db_, hub_, nodes_.limits.instanceStaleMs);
    if (!relay) return fail(relay.error());
    relay_ = std::move(*relay);
    hub_.setOutbound([relay = relay_.get()](const OutboundPush& push) { return relay->publish(push); });
    dispatch_ = std::make_unique<TaskDispatch>(*db_, hub_, *relay_, nodes_);
  } catch (const DatabaseError& e) {
    return fail(errors::format("cannot prepare the database: {}", e.what()));
  }

  ServerHooks hooks{
      .handle =
          [this](const HttpRequest& r) {
            if (!ready_) return HttpResponse::text(503, "starting");
            try {
              return router_.handle(r);
            } catch (const DatabaseError& e) {
              log::info("数据库错误 {}: {}", r.path, e.what());
              return HttpResponse::text(500, "database error");
            }
          },
      .admitPush = [this](const HttpRequest& r) -> std::optional<int64_t> {
        auto token = r.query.find("token");
        if (token == r.query.end() || token->second.empty()) return std::nullopt;
        auto caller = findCaller(*db_, token->second);
        // The server carries one number to pushOpened: the ticket that names the account and the session.
        return caller ? std::optional<int64_t>(hub_.admit(caller->accountId, secrets::digest(caller->token)))
                      : std::nullopt;
      },
      .pushOpened =
          [this](int64_t ticket, const std::shared_ptr<PushSink>& sink) {
            bool recorded = true;
            auto peer = hub_.opened(ticket, sink, [&](const PushPeer& opened) {
              try {
                dispatch_->opened(opened);
              } catch (const DatabaseError& e) {
                log::info("推送连接记录失败: {}", e.what());
                recorded = false;
              }
            });
            // A connection the store does not know could never be handed work.
            if (!peer || !recorded) return sink->close();
            workers_.post([this, account = peer->account] {
              if (ready_) deliverPendingAlerts(*services_, account);
            });
          },
      .pushReceived =
          [this](const std::shared_ptr<PushSink>& sink, std::string_view text) {
            if (auto peer = hub_.received(sink, text)) dispatch_->heartbeat(*peer);
          },
      .pushClosed =
          [this](const PushSink* sink) {
            if (auto peer = hub_.closed(sink)) dispatch_->closed(*peer);
          },
  };
  ServerOptions options{.host = settings_.host,
                        .port = settings_.port,
                        .threads = settings_.workerThreads,
                        .bodyLimit = settings_.maxBodyBytes};
  auto server = HttpServer::start(options, std::move(hooks), workers_);
  if (!server) return fail(server.error());
  server_ = std::move(*server);

  std::string publicUrl =
      settings_.publicUrl.empty() ? fmt::format("http://{}:{}", settings_.host, server_->port()) : settings_.publicUrl;
  while (publicUrl.ends_with('/')) publicUrl.pop_back();
  std::string transferToken = settings_.transferToken.empty() ? secrets::newToken() : settings_.transferToken;
  services_.reset(
      new Services{settings_, *db_, hub_, *dispatch_, workers_, parses_, stopping_, publicUrl, transferToken});
  registerAreas();
  ready_ = true;
  return {};
}

void Cloud::registerAreas() {
  registerAccounts(router_, *services_);
  registerNarration(router_, *services_);
  registerVoices(router_, *services_);
  registerMaterials(router_, *services_);
  registerUploads(router_, *services_, faults_);
  registerConfig(router_, *services_);
  registerContent(router_, *services_);
  registerStoryboard(router_, *services_);
  registerModels(router_, *services_);
  registerHighlights(router_, *services_);
  registerVerification(router_, *services_, outbox_);
  if (settings_.devApi) registerDevApi(router_, *services_, faults_, outbox_);
}

// The threads stop first, in the reverse order of open(), then what they reached goes. Every thread that
// can reach a push connection (and through its close hook the hub and the dispatcher) has ended before
// the server destroys the connections; the hub and the dispatcher outlive them all.
Cloud::~Cloud() {
  ready_ = false;
  stopping_->cancel();
  if (server_) server_->stop();  // the network threads; the connections wait in its loop
  parses_.stop();
  workers_.waitIdle();               // handlers and jobs, which push and order tasks
  if (dispatch_) dispatch_->stop();  // its thread pushes orders; the instance leaves the store
  if (relay_) relay_->stop();        // the store's listener pushes what other instances relay
  // The last references to the connections: their close hooks find the hub and the stopped dispatcher.
  server_.reset();
  dispatch_.reset();
  relay_.reset();
}

}  // namespace mireval::cloud
