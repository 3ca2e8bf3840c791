// Names of finished videos in output/: the material's display name without its folders and extension,
// the task id appended when that name is taken, a random name when the material has none. A name that a
// running composition is writing counts as taken, so two tasks of one material never share a file.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/result.hpp"
#include "cloud_client/narrate_records.hpp"

namespace mireval::narration {

// "my/scene.part.mov" → "scene.part"; trailing separators are ignored; "" stays "".
std::string displayStem(const std::string& remarks);

class OutputNames {
 public:
  // Holds a name as taken until it is destroyed (after the composition ended). Move-only.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&&) noexcept = default;
    Reservation& operator=(Reservation&&) noexcept = default;
    ~Reservation();
    const std::string& name() const { return name_; }

   private:
    friend class OutputNames;
    Reservation(OutputNames* owner, std::string name) : owner_{owner, {}}, name_{std::move(name)} {}
    struct NoDelete {
      void operator()(OutputNames*) const {}
    };
    std::unique_ptr<OutputNames, NoDelete> owner_;
    std::string name_;
  };

  // The file name (with ".mp4") for the task's result, reserved until the Reservation goes. Fails only
  // when output/ cannot be made. Thread-safe.
  Result<Reservation> GenerateOutputFileName(const cloud_client::ClipNarrate& bundle);

 private:
  void release(const std::string& name);

  std::mutex mutex_;
  std::set<std::string> writing_;
};

}  // namespace mireval::narration
