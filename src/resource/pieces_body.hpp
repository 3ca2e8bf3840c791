// A Beast body that sends a reply's pieces (internal): literal text as it is, file ranges read in
// bounded chunks when the serializer asks, so a range of a huge file is streamed, never loaded whole.
#pragma once

#include <memory>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include "resource/http_types.hpp"

namespace mireval::resource {

struct PiecesBody {
  struct value_type {
    std::shared_ptr<FileSource> file;
    std::vector<BodyPiece> pieces;
  };

  static std::uint64_t size(const value_type& body) {
    std::uint64_t total = 0;
    for (const auto& p : body.pieces) total += p.size();
    return total;
  }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;
    static constexpr std::size_t kChunk = 64 * 1024;

    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_{body} {}

    void init(boost::beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      while (index_ < body_.pieces.size() && done_ >= body_.pieces[index_].size()) {
        ++index_;
        done_ = 0;
      }
      if (index_ >= body_.pieces.size()) return boost::none;
      const BodyPiece& piece = body_.pieces[index_];
      if (!piece.fromFile) {
        done_ = piece.text.size();
        return std::make_pair(const_buffers_type{piece.text.data(), piece.text.size()}, more());
      }
      if (!chunk_) chunk_ = std::make_unique<char[]>(kChunk);
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, piece.length - done_));
      auto got = body_.file ? body_.file->read(piece.offset + done_, chunk_.get(), want)
                            : Result<std::size_t>{fail(errors::make("no file"))};
      if (!got || *got == 0) {  // the file shrank or failed under us: the promised length cannot be kept
        ec = boost::beast::errc::make_error_code(boost::beast::errc::io_error);
        return boost::none;
      }
      done_ += *got;
      return std::make_pair(boost::asio::const_buffer(chunk_.get(), *got), done_ < piece.length || more());
    }

   private:
    bool more() const { return index_ + 1 < body_.pieces.size(); }

    const value_type& body_;
    std::size_t index_{0};
    std::uint64_t done_{0};
    std::unique_ptr<char[]> chunk_;
  };
};

}  // namespace mireval::resource
