// The upload side: "/aigc/file/gettoken" names this server as the upload server and issues a
// one-hour upload token; "/api/file/upload" takes one multipart field "file" with the header "Token"
// and answers {"status":"success","message","url"}. Tests make the upload server fail on purpose
// through UploadFaults (reachable over HTTP as POST /dev/upload/failures).
#pragma once

#include <mutex>
#include <optional>

#include "server/router.hpp"
#include "services.hpp"

namespace mireval::cloud {

// The next `count` uploads fail. With `httpStatus` 200 they answer {"status":"error"} with a message;
// with any other status the answer has that HTTP status. Thread-safe.
class UploadFaults {
 public:
  struct Fault {
    int httpStatus{500};
  };
  void arm(int count, int httpStatus);
  // Takes one pending fault, if any.
  std::optional<Fault> take();

 private:
  std::mutex mutex_;
  int remaining_{0};
  int httpStatus_{500};
};

void registerUploads(Router& router, Services& services, UploadFaults& faults);

}  // namespace mireval::cloud
