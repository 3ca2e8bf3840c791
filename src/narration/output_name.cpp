/*
 * Derives a video's file name and keeps it in a set of names being written until its Reservation
 * is destroyed. The check and the insertion share one lock, so two concurrent calls cannot both
 * find the same name free.
 */
#include "narration/output_name.hpp"

#include "base/crypto.hpp"
#include "config/paths.hpp"

namespace mireval::narration {

std::string displayStem(const std::string& remarks) {
  std::string element = remarks;
  while (!element.empty() && (element.back() == '/' || element.back() == '\\')) element.pop_back();
  if (auto sep = element.find_last_of("/\\"); sep != std::string::npos) element = element.substr(sep + 1);
  if (auto dot = element.rfind('.'); dot != std::string::npos) element.erase(dot);
  return element;
}

OutputNames::Reservation::~Reservation() {
  // A moved-from Reservation has a null owner, so the name is released by the object that now
  // holds it.
  if (owner_) owner_->release(name_);
}

void OutputNames::release(const std::string& name) {
  std::lock_guard lock{mutex_};
  writing_.erase(name);
}

Result<OutputNames::Reservation> OutputNames::GenerateOutputFileName(const cloud_client::ClipNarrate& bundle) {
  std::string stem = bundle.Task.Video ? displayStem(bundle.Task.Video->Remarks) : std::string{};
  std::string name;
  std::lock_guard lock{mutex_};
  if (stem.empty()) {
    name = crypto::uuidV4() + ".mp4";
  } else {
    name = stem + ".mp4";
    auto path = config::GetOutputDir(config::kOutput, "", name);
    if (!path) return fail(path.error());
    if (config::CheckFileExists(*path) || writing_.contains(name)) {
      // For task 7, a taken "scene.mp4" becomes "scene_7.mp4".
      name = stem + "_" + std::to_string(bundle.Task.ID) + ".mp4";
    }
  }
  writing_.insert(name);
  return Reservation{this, name};
}

}  // namespace mireval::narration
