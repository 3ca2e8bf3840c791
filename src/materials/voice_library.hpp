// The local voice library: reference recordings copied into assets/my/ beside the working directory,
// indexed by assets/my/voices.json (a JSON array of SavedVoice in saving order, two-space indent, no
// final line break, [] when empty). Folder and index are created on first use.
//
// Thread-safe: every operation reads, changes and writes the index as one step under the library lock,
// and the index is replaced atomically, so a crash never leaves it half written. Paths are resolved
// against the working directory at each call.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace mireval::materials {

struct SavedVoice {
  std::string ID;        // "voice_" + Unix nanoseconds at saving
  std::string Name;      // as the user gave it
  std::string FileName;  // "voice_<same nanoseconds><source extension>"
  std::string FilePath;  // assets/my/<FileName>, relative, by the platform's separator
  int64_t CreateAt{0};   // Unix seconds at saving
};
void to_json(json::OrderedJson& j, const SavedVoice& v);  // "id" "name" "file_name" "file_path" "create_at"
void from_json(const json::Json& j, SavedVoice& v);

class VoiceLibrary {
 public:
  // Copies the recording into the library and appends its entry. Fails with "源音频文件路径不能为空",
  // "音色名称不能为空", "创建音色目录失败: …", "打开源文件失败: …", "创建目标文件失败: …", "复制文件失败: …",
  // "读取音色列表失败: …" or "保存音色列表失败: …" (the copy may then remain).
  Result<SavedVoice> SaveVoice(const std::string& sourcePath, const std::string& name);
  // The entries in saving order; a fresh installation gets the folder, an index holding [] and no entry.
  Result<std::vector<SavedVoice>> GetSavedVoices();
  // Removes every entry with that id and the copied recording of the last one (a recording already gone
  // is fine). Fails with "音色ID不能为空", the index's read error, "未找到指定音色" (index unchanged) or the
  // write error.
  Status DeleteSavedVoice(const std::string& id);

 private:
  std::mutex mutex_;
};

// The library's folder and index, relative to the working directory.
std::string voiceLibraryDir();
std::string voiceIndexPath();

// The index's exact text for a list.
std::string encodeVoiceList(const std::vector<SavedVoice>& voices);

}  // namespace mireval::materials
