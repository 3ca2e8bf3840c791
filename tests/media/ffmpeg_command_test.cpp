/*
 * Covers how an Ffmpeg record turns into an argument list and what Run and RunWithContext make of
 * the process that results. The command tests only compare strings and the chosen program path, so
 * no tool starts there. Most run tests put a shell script at ffmpeg/bin/ffmpeg under a WorkDir,
 * and NewFfmpeg then picks it up through a relative path, so the script must exist before
 * NewFfmpeg is called. The last test writes no script and therefore needs a real ffmpeg on PATH.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "base/log.hpp"
#include "config/config.hpp"
#include "support/log_capture.hpp"
#include "media/encoder.hpp"
#include "media/ffmpeg_command.hpp"
#include "media/ffmpeg_run.hpp"
#include "media/tools.hpp"
#include "support/temp_dir.hpp"

namespace mireval::media {
namespace {

using Args = std::vector<std::string>;

// The shebang and the execute bits are both needed, because the script is started as a program of
// its own and not passed to a shell.
void writeScript(const std::filesystem::path& path, const std::string& body) {
  test::writeFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

TEST(FfmpegCommandTest, EmitsPresentFieldsInTheFixedOrder) {
  struct Case {
    const char* name;
    Ffmpeg record;
    Args expected;
  };
  // Call order and output order differ on purpose: Qa, for instance, is assigned after the whole
  // chain, yet "-q:a" is expected between "-c:a" and "-acodec".
  Ffmpeg everything;
  everything.AddSS("1.5")
      .AddConcatFile("list.txt")
      .AddInput("a.mp4")
      .AddInput("b.mp3")
      .AddT(12.3456)
      .AddCV("libx264")
      .AddPreset("slow")
      .AddCA("aac")
      .AddAr(22050)
      .AddAc(1)
      .AddQv(2)
      .AddBv("500k")
      .AddBa("128k")
      .AddR(30)
      .AddCrf(0)
      .AddVframes(1)
      .AddFilter("[0:v]null[a]")
      .AddFilter("[a]null[b]")
      .AddFilterA("volume=80/100")
      .AddMap("[b]")
      .AddMap("1:a")
      .AddShortest()
      .AddAn()
      .AddFormat("mp4")
      .AddAvoidNegative("make_zero")
      .AddOutput("out.mp4");
  // These are set directly on the record. The values 0 and -1 show that a field counts by being
  // present, not by being positive. Safe = 0 adds a second "-safe 0" after "-crf", besides the one
  // that the concat list brings along.
  everything.Qa = 4;
  everything.Acodec = "mp3";
  everything.C = "copy";
  everything.Safe = 0;
  everything.StreamLoop = -1;
  everything.Threads = 2;
  everything.Extra = std::map<std::string, std::string>{{"-movflags", "+faststart"}};
  // The list must become input 0 even with a further input, since stream specifiers such as "1:a"
  // count inputs by position.
  Ffmpeg concatWithMusic;
  concatWithMusic.AddConcatFile("list.txt").AddInput("music.mp3").AddOutput("o.mp4");
  // An empty string that was set still yields its option and an empty argument; dropping it would
  // shift the meaning of the arguments after it.
  Ffmpeg emptyValues;
  emptyValues.AddCV("").AddInput("in.mp4").AddOutput("");

  // Two formatting rules show in the long case: AddT(12.3456) is rounded to three decimals,
  // "12.346", and the two AddFilter calls are joined by a semicolon into a single
  // "-filter_complex" value.
  const Case cases[] = {
      {"input and output only", Ffmpeg{}.AddInput("in.mp4").AddOutput("out.mp4"), {"-i", "in.mp4", "-y", "out.mp4"}},
      {"every field",
       everything,
       {"-ss",
        "1.5",
        "-f",
        "concat",
        "-safe",
        "0",
        "-i",
        "list.txt",
        "-i",
        "a.mp4",
        "-i",
        "b.mp3",
        "-t",
        "12.346",
        "-c:v",
        "libx264",
        "-preset",
        "slow",
        "-c:a",
        "aac",
        "-q:a",
        "4",
        "-acodec",
        "mp3",
        "-ar",
        "22050",
        "-ac",
        "1",
        "-q:v",
        "2",
        "-b:v",
        "500k",
        "-b:a",
        "128k",
        "-r",
        "30",
        "-c",
        "copy",
        "-crf",
        "0",
        "-safe",
        "0",
        "-vframes",
        "1",
        "-filter_complex",
        "[0:v]null[a];[a]null[b]",
        "-filter:a",
        "volume=80/100",
        "-map",
        "[b]",
        "-map",
        "1:a",
        "-stream_loop",
        "-1",
        "-shortest",
        "-an",
        "-threads",
        "2",
        "-f",
        "mp4",
        "-avoid_negative_ts",
        "make_zero",
        "-movflags",
        "+faststart",
        "-y",
        "out.mp4"}},
      {"concat list is input 0, music input 1",
       concatWithMusic,
       {"-f", "concat", "-safe", "0", "-i", "list.txt", "-i", "music.mp3", "-y", "o.mp4"}},
      {"present empty values are emitted", emptyValues, {"-i", "in.mp4", "-c:v", "", "-y", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.record.Getcommand(), c.expected) << c.name;
}

// The same calls give the bare names first and the bundled paths once the scripts exist, so the
// lookup must look at the disk again on each call and keep no earlier answer.
TEST(FfmpegCommandTest, LocatesTheBundledToolBeforePath) {
  test::WorkDir dir;
  EXPECT_EQ(NewFfmpeg().Path, "ffmpeg");
  EXPECT_EQ(ffprobeProgram(), "ffprobe");
  writeScript(dir / "ffmpeg/bin/ffmpeg", "exit 0");
  writeScript(dir / "ffmpeg/bin/ffprobe", "exit 0");
  EXPECT_EQ(NewFfmpeg().Path, "./ffmpeg/bin/ffmpeg");
  EXPECT_EQ(ffprobeProgram(), "./ffmpeg/bin/ffprobe");
}

// The arguments begin with "-i x.mp4", so $2 in the script is x.mp4 and the logged line proves
// that they reached the tool. Both output streams must end up in the log.
TEST(FfmpegRunTest, FailureReturnsExitStatusAndLogsTheCapturedOutput) {
  test::WorkDir dir;
  writeScript(dir / "ffmpeg/bin/ffmpeg", "echo \"bad input $2\"; echo 'on stderr' >&2; exit 3");
  test::LogCapture logs;
  auto status = media::Run(NewFfmpeg().AddInput("x.mp4").AddOutput("y.mp4"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "exit status 3");
  EXPECT_TRUE(logs.contains("bad input x.mp4"));
  EXPECT_TRUE(logs.contains("on stderr"));
}

TEST(FfmpegRunTest, SuccessLogsNothingAndMissingToolFails) {
  test::WorkDir dir;
  writeScript(dir / "ffmpeg/bin/ffmpeg", "echo chatter; exit 0");
  test::LogCapture logs;
  EXPECT_TRUE(media::Run(NewFfmpeg().AddOutput("o")));
  EXPECT_TRUE(logs.lines().empty());

  Ffmpeg missing = NewFfmpeg();
  missing.Path = (dir / "no-such-tool").string();
  EXPECT_FALSE(media::Run(missing.AddOutput("o")));
}

// The script would leave a file named "started" in the working directory, so its absence shows
// that no process ran at all.
TEST(FfmpegRunTest, CancelledContextNeverStartsTheTool) {
  test::WorkDir dir;
  writeScript(dir / "ffmpeg/bin/ffmpeg", "touch started");
  auto context = Context::create();
  context->cancel();
  auto status = RunWithContext(NewFfmpeg().AddOutput("o"), context);
  ASSERT_FALSE(status);
  EXPECT_TRUE(errors::isCanceled(status.error()));
  EXPECT_FALSE(std::filesystem::exists(dir / "started"));
}

// Ten minutes of 720p at the slow preset cannot finish in the time allowed, so an early return can
// only come from the cancel at 0.7 s.
TEST(FfmpegRunTest, CancelKillsALongEncodeAtOnce) {
  test::WorkDir dir;
  Ffmpeg encode = NewFfmpeg();
  encode.AddFilter("testsrc2=size=1280x720:rate=30:duration=600[v]")
      .AddMap("[v]")
      .AddCV("libx264")
      .AddPreset("slow")
      .AddOutput((dir / "long.mp4").string());
  auto context = Context::create();
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    context->cancel();
  });
  auto began = std::chrono::steady_clock::now();
  auto status = RunWithContext(encode, context);
  auto took = std::chrono::steady_clock::now() - began;
  // Joined before the first ASSERT, which returns on failure: destroying a joinable std::thread
  // ends the whole program.
  canceller.join();
  ASSERT_FALSE(status);
  EXPECT_TRUE(errors::isCanceled(status.error()));
  EXPECT_LT(took, std::chrono::seconds(3));
}

}  // namespace
}  // namespace mireval::media
