#include "ScoreServer.h"

#include <utility>

#include "HttpTransport.h"
#include "ScoreRoutes.h"

namespace scores_server {

ScoreServer::ScoreServer(const ServerConfig& config, Storage& storage, std::string font, std::FILE* const accessLog)
    : routes_(std::make_unique<ScoreRoutes>(config, storage, std::move(font))),
      transport_(std::make_unique<HttpTransport>(config, *routes_, accessLog)) {}

ScoreServer::~ScoreServer() = default;

bool ScoreServer::bind(std::string& error) { return transport_->bind(error); }

int32_t ScoreServer::port() const { return transport_->port(); }

void ScoreServer::run() { transport_->run(); }

void ScoreServer::stop() { transport_->stop(); }

}  // namespace scores_server
