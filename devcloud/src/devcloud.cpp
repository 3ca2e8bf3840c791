/*
 * Brings the local cloud up and takes it down again. open() prepares the database, starts the HTTP
 * server, then builds the services and registers the routes, and ready_ marks the end of that
 * sequence. Requests go through the server's hooks to the router, while push connections go to the
 * hub. The server has to start before the services because the public URL may need its port, so
 * the hooks must cope with being called early.
 */
#include "devcloud.hpp"

#include <filesystem>

#include "accounts.hpp"
#include "analysis/film_store.hpp"
#include "base/log.hpp"
#include "config_api.hpp"
#include "content_api.hpp"
#include "dev_api.hpp"
#include "highlights.hpp"
#include "models_api.hpp"
#include "materials.hpp"
#include "narration.hpp"
#include "notices.hpp"
#include "schema.hpp"
#include "secrets.hpp"
#include "storyboard.hpp"
#include "seed_content.hpp"
#include "voice_store.hpp"
#include "voices.hpp"

namespace mireval::devcloud {

// db_ is still empty here; the lambda looks it up when called, and open() fills it before the
// server starts.
DevCloud::DevCloud(Settings settings)
    : settings_{std::move(settings)},
      router_{[this](const std::string& token) { return findCaller(*db_, token); }} {}

Result<std::unique_ptr<DevCloud>> DevCloud::start(Settings settings) {
  std::unique_ptr<DevCloud> cloud(new DevCloud(std::move(settings)));
  // When opening fails, the partly built object is destroyed here, so the destructor must work
  // without a server.
  if (auto opened = cloud->open(); !opened) return fail(opened.error());
  return cloud;
}

Status DevCloud::open() {
  std::error_code ec;
  std::filesystem::create_directories(settings_.dataDir, ec);
  if (ec) return fail(errors::format("cannot create {}: {}", settings_.dataDir, ec.message()));
  auto db = Database::open((std::filesystem::path(settings_.dataDir) / "devcloud.db").string());
  if (!db) return fail(db.error());
  db_ = std::move(*db);
  // No router stands above this code to catch a DatabaseError, so it becomes a failed Status that
  // start() passes on.
  try {
    createSchema(*db_);
    ensureFilmFactsTable(*db_);
    seedVoiceCatalogue(*db_, settings_.config.speech);
    seedContent(*db_, settings_.config);
    for (const auto& account : settings_.accounts) ensureAccount(*db_, account);
  } catch (const DatabaseError& e) {
    return fail(errors::format("cannot prepare the database: {}", e.what()));
  }

  ServerHooks hooks{
      .handle = [this](const HttpRequest& r) {
        // Until ready_ is set there may be no services or routes, so early requests get a 503.
        if (!ready_) return HttpResponse::text(503, "starting");
        try {
          return router_.handle(r);
        } catch (const DatabaseError& e) {
          log::info("数据库错误 {}: {}", r.path, e.what());
          return HttpResponse::text(500, "database error");
        }
      },
      .admitPush = [this](const HttpRequest& r) -> std::optional<int64_t> {
        // A push connection is admitted by the token in its query; a missing, empty or unknown one
        // is refused.
        auto token = r.query.find("token");
        if (token == r.query.end() || token->second.empty()) return std::nullopt;
        auto caller = findCaller(*db_, token->second);
        return caller ? std::optional<int64_t>(caller->accountId) : std::nullopt;
      },
      .pushOpened =
          [this](int64_t account, const std::shared_ptr<PushSink>& sink) {
            // The sink joins the hub first, so that alerts delivered by the task have somewhere to
            // go. Admission does not wait for ready_, which is why the task checks it before
            // touching services_.
            hub_.opened(account, sink);
            workers_.post([this, account] {
              if (ready_) deliverPendingAlerts(*services_, account);
            });
          },
      .pushReceived = [this](const std::shared_ptr<PushSink>& sink, std::string_view text) { hub_.received(sink, text); },
      .pushClosed = [this](const PushSink* sink) { hub_.closed(sink); },
  };
  ServerOptions options{.host = settings_.host, .port = settings_.port, .threads = settings_.workerThreads,
                        .bodyLimit = settings_.maxBodyBytes};
  auto server = HttpServer::start(options, std::move(hooks), workers_);
  if (!server) return fail(server.error());
  server_ = std::move(*server);

  // The port is asked of the running server, since a configured port of 0 would let the system
  // choose one. Trailing slashes are removed so that paths can be appended.
  std::string publicUrl = settings_.publicUrl.empty() ? fmt::format("http://{}:{}", settings_.host, server_->port())
                                                      : settings_.publicUrl;
  while (publicUrl.ends_with('/')) publicUrl.pop_back();
  std::string transferToken = settings_.transferToken.empty() ? secrets::newToken() : settings_.transferToken;
  services_.reset(new Services{settings_, *db_, hub_, workers_, parses_, stopping_, publicUrl, transferToken});
  registerAreas();
  // This comes last: from here on the hooks use services_ and the routes.
  ready_ = true;
  return {};
}

void DevCloud::registerAreas() {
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

DevCloud::~DevCloud() {
  // Cancelling comes first so that jobs watching the flag can end early. The server is stopped
  // before the waits, and the workers must be idle before any member is destroyed, because posted
  // tasks hold this.
  stopping_->cancel();
  if (server_) server_->stop();
  parses_.stop();
  workers_.waitIdle();
  server_.reset();
}

}  // namespace mireval::devcloud
