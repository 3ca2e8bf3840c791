// One HTTP/1.1 connection of the resource server (internal; Asio types, included only by the server's
// own sources). The session keeps itself alive through its pending operations and ends when the peer
// closes, a limit is crossed or the connection idles past its time limit.
#pragma once

#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "resource/router.hpp"

namespace mireval::resource {

void startHttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<const Router> router);

}  // namespace mireval::resource
