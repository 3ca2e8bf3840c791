// The media tools the page calls directly: key-frame previews of a material, finding and blurring the
// band of a video's own subtitles, cutting and joining sound for voice samples, and joining videos. Each
// checks its inputs, picks where the result goes (temp/, or beside the source for the blur), runs the
// media toolkit on the caller's thread and blocks until it has finished. Calls may overlap; they share
// nothing but the folders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "config/config.hpp"
#include "media/merge.hpp"
#include "media/subtitle_band.hpp"

namespace mireval::materials {

// Where the long tools tell how far they have come; each may be empty. Called on the tool's thread.
struct ToolProgress {
  media::MergeProgress merge;
  // The video whose subtitle band is being detected and the detection's percent (0–100).
  std::function<void(const std::string& video, int percent)> band;
};

class MediaTools {
 public:
  // `settings` (which pick the blur's encoder) must outlive the tools.
  MediaTools(const config::Settings& settings, ToolProgress progress)
      : settings_{settings}, progress_{std::move(progress)} {}

  // Full paths of the ".jpg" files (exact case) under temp/frame/<id>, walked in lexical order of
  // names; the folder is created when missing. Fails with the folder's or the walk's error.
  Result<std::vector<std::string>> GetKeyFrameList(int64_t id);
  // Replaces the pictures under temp/frame/<id> with three new ones at random moments. Fails with the
  // folder's error, "视频文件不存在", the walk's error or the extraction's error.
  Result<bool> GenerateKeyFrame(int64_t id, const std::string& video);
  // Blurs the band into a new file beside the video, named MD5(path + Unix seconds) + its extension;
  // answers {"path", "status": 2}. Fails with "视频文件不存在", "处理后文件已存在且删除失败" or "执行错误:…".
  Result<json::Json> BlurSubtitle(const std::string& video, int top, int height);
  // Where the video shows burnt-in subtitles, as the default band of the blur (source pixels, full
  // width; Found false when it shows none), with band progress. Takes a few seconds. Fails with
  // "视频文件不存在" or "识别字幕区域失败: …".
  Result<media::SubtitleBand> DetectSubtitleBand(const std::string& video);
  // A stretch of the video's sound as WAV in temp/audio/. Fails with "视频文件不存在",
  // "生成临时文件失败: …" or "提取音频失败: …".
  Result<std::string> ExtractAudio(const std::string& video, double start, double length);
  // Joins the pieces in order into a WAV in temp/audio/; on success the pieces that lie in temp/audio/
  // (the cutter's own) are deleted. Fails with "<path>音频文件不存在" (nothing deleted),
  // "生成临时文件失败: …" or "合并音频失败: …" (inputs kept).
  Result<std::string> MergeAudio(const std::vector<std::string>& paths);
  // Joins the videos into temp/merged_<Unix seconds>.mp4 with merge progress. Fails with
  // "至少需要2个视频文件才能合并", "创建输出目录失败: …" or the merge's error.
  Result<std::string> MergeVideos(const std::vector<std::string>& paths);

 private:
  const config::Settings& settings_;
  ToolProgress progress_;
};

}  // namespace mireval::materials
