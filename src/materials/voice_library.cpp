/*
 * Keeps voice recordings in a folder relative to the working directory, with a JSON index beside
 * them. Saving copies the recording first and then adds its entry; deleting removes the recording
 * and then writes the index without it. No list is held in memory: the public operations read the
 * index from disk under the mutex, and changes write it back whole. The file helpers take no lock
 * themselves, so their callers must hold it around a read and the save that follows.
 */
#include "materials/voice_library.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/file_io.hpp"
#include "materials/naming.hpp"

namespace fs = std::filesystem;

namespace mireval::materials {
namespace {

Status ensureMyVoiceDir() {
  std::error_code ec;
  bool created = fs::create_directories(voiceLibraryDir(), ec);
  if (ec) return fail(errors::format("mkdir {}: {}", voiceLibraryDir(), ec.message()));
  // create_directories answers true only when it made the folder, so the permissions of an
  // existing one are left alone. A failure to set them is ignored.
  if (created) fs::permissions(voiceLibraryDir(), fs::perms(0755), ec);
  return {};
}

// Written beside the index and renamed over it, so readers see the old or the new list, never a part.
Status saveVoiceList(const std::vector<SavedVoice>& voices) {
  // Staying in the same folder keeps the rename within one file system.
  std::string scratch = voiceIndexPath() + ".tmp";
  if (auto written = file_io::writeAll(scratch, encodeVoiceList(voices), 0644); !written) return written;
  std::error_code ec;
  fs::rename(scratch, voiceIndexPath(), ec);
  if (ec) {
    fs::remove(scratch, ec);
    return fail(errors::format("rename {}: {}", voiceIndexPath(), ec.message()));
  }
  return {};
}

Status ensureVoiceJSONFile() {
  std::error_code ec;
  if (fs::exists(voiceIndexPath(), ec)) return {};
  // An empty list is written as "[]", so a first read parses like any later one.
  return saveVoiceList({});
}

// Creates the folder and an empty index when missing, so a fresh installation reads as no voices.
// One entry that cannot be decoded fails the whole read; skipping it would let the next save drop
// it from the index for good.
Result<std::vector<SavedVoice>> readVoiceList() {
  if (auto made = ensureMyVoiceDir(); !made) return fail(made.error());
  if (auto made = ensureVoiceJSONFile(); !made) return fail(made.error());
  auto text = file_io::readAll(voiceIndexPath());
  if (!text) return fail(text.error());
  auto parsed = json::parse(*text);
  if (!parsed) return fail(parsed.error());
  if (!parsed->is_array()) return fail(errors::format("cannot decode {} into a voice list", parsed->type_name()));
  std::vector<SavedVoice> voices;
  for (const auto& entry : *parsed) {
    auto voice = json::decodeValue<SavedVoice>(entry);
    if (!voice) return fail(voice.error());
    voices.push_back(std::move(*voice));
  }
  return voices;
}

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// Reads errno, so it must be called directly after the operation that failed.
Error ioError(const char* what, const std::string& path) {
  return errors::format("{} {}: {}", what, path, std::strerror(errno));
}

// Both files are closed on every way out; the copy is made with the permissions 0666 before the mask.
Status copyRecording(const std::string& source, const std::string& target) {
  File in{file_io::openFile(source, "rb"), &std::fclose};
  if (!in) return fail(errors::wrap("打开源文件失败: %v", ioError("open", source)));
  File out{file_io::openFile(target, "w+b"), &std::fclose};
  if (!out) return fail(errors::wrap("创建目标文件失败: %v", ioError("open", target)));
  char buffer[64 * 1024];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, in.get())) {
    if (std::fwrite(buffer, 1, n, out.get()) != n)
      return fail(errors::wrap("复制文件失败: %v", ioError("write", target)));
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells a complete copy
  // from a broken one.
  if (std::ferror(in.get())) return fail(errors::wrap("复制文件失败: %v", ioError("read", source)));
  // Forces buffered bytes out, so that a full disk is reported here; the result of fclose is
  // discarded by the File holder.
  if (std::fflush(out.get()) != 0) return fail(errors::wrap("复制文件失败: %v", ioError("write", target)));
  return {};
}

}  // namespace

void to_json(json::OrderedJson& j, const SavedVoice& v) {
  j = json::OrderedJson{
      {"id", v.ID}, {"name", v.Name}, {"file_name", v.FileName}, {"file_path", v.FilePath}, {"create_at", v.CreateAt}};
}

void from_json(const json::Json& j, SavedVoice& v) {
  json::field(j, "id", v.ID);
  json::field(j, "name", v.Name);
  json::field(j, "file_name", v.FileName);
  json::field(j, "file_path", v.FilePath);
  json::field(j, "create_at", v.CreateAt);
}

std::string voiceLibraryDir() {
  return (fs::path{"assets"} / "my").make_preferred().string();
}

std::string voiceIndexPath() {
  return (fs::path{voiceLibraryDir()} / "voices.json").string();
}

std::string encodeVoiceList(const std::vector<SavedVoice>& voices) {
  json::OrderedJson list = json::OrderedJson::array();
  for (const auto& v : voices) list.push_back(v);
  return list.dump(2);
}

Result<SavedVoice> VoiceLibrary::SaveVoice(const std::string& sourcePath, const std::string& name) {
  if (sourcePath.empty()) return fail(errors::make("源音频文件路径不能为空"));
  if (name.empty()) return fail(errors::make("音色名称不能为空"));
  if (auto made = ensureMyVoiceDir(); !made) return fail(errors::wrap("创建音色目录失败: %v", made.error()));

  // One stamp serves both names: with stamp 1700 and source "a.mp3", the ID is "voice_1700" and
  // the file "voice_1700.mp3". A source without an extension gets ".wav", whatever its content.
  int64_t stamp = unixNanos();
  std::string extension = extensionOf(sourcePath);
  if (extension.empty()) extension = ".wav";
  SavedVoice voice{.ID = fmt::format("voice_{}", stamp),
                   .Name = name,
                   .FileName = fmt::format("voice_{}{}", stamp, extension),
                   .FilePath = {},
                   .CreateAt = 0};
  voice.FilePath = (fs::path{voiceLibraryDir()} / voice.FileName).string();
  // Copied before the lock is taken, so a long recording does not hold up other calls, and before
  // the index is touched, so an entry is added only after its copy has succeeded.
  if (auto copied = copyRecording(sourcePath, voice.FilePath); !copied) return fail(copied.error());

  std::lock_guard lock{mutex_};
  auto voices = readVoiceList();
  if (!voices) return fail(errors::wrap("读取音色列表失败: %v", voices.error()));
  voice.CreateAt = unixSeconds();
  voices->push_back(voice);
  if (auto saved = saveVoiceList(*voices); !saved) return fail(errors::wrap("保存音色列表失败: %v", saved.error()));
  return voice;
}

Result<std::vector<SavedVoice>> VoiceLibrary::GetSavedVoices() {
  std::lock_guard lock{mutex_};
  return readVoiceList();
}

Status VoiceLibrary::DeleteSavedVoice(const std::string& id) {
  if (id.empty()) return fail(errors::make("音色ID不能为空"));
  std::lock_guard lock{mutex_};
  auto voices = readVoiceList();
  if (!voices) return fail(voices.error());
  std::vector<SavedVoice> kept;
  std::optional<SavedVoice> removed;
  for (auto& v : *voices) {
    if (v.ID == id) {
      removed = std::move(v);
    } else {
      kept.push_back(std::move(v));
    }
  }
  // An unknown ID returns here, before a recording is removed or the index rewritten.
  if (!removed) return fail(errors::make("未找到指定音色"));
  if (!removed->FilePath.empty()) {
    std::error_code ec;
    fs::remove(removed->FilePath, ec);
    // A recording that is already gone is no error. Other failures are only printed, and the entry
    // still leaves the index.
    if (ec && ec != std::errc::no_such_file_or_directory) {
      std::fputs(fmt::format("删除音色文件失败: remove {}: {}\n", removed->FilePath, ec.message()).c_str(), stdout);
    }
  }
  return saveVoiceList(kept);
}

}  // namespace mireval::materials
