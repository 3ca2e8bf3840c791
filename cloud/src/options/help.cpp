/*
 * Puts together the text of --help from hand-written parts and one generated part. The flags and
 * the paths are fixed texts, while the configuration keys are laid out from the rows of the key
 * table, so a new row shows up without a change here. For each row the key is formed as it would
 * stand in the YAML file, its conditions are put before its help line, and both are joined into
 * two columns with wrapping. The rows are taken in table order, and the row before decides where a
 * list's dash goes.
 */
#include "options/help.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "options/config_keys.hpp"
#include "options/settings.hpp"

namespace mireval::cloud {
namespace {

// Printed as it stands, so a changed flag or default has to be changed here by hand too. The
// literal opens and closes with a line break, as the other parts do, which leaves one blank line
// between neighbouring parts. The characters )" together would end the literal early.
constexpr const char* kFlags = R"(
The cloud: the cloud contract of Mireval served on 127.0.0.1 (HTTP + WebSocket), with
SQLite storage under --data, espeak-ng speech and an offline script writer. Serves until SIGINT/SIGTERM
and prints "listening on http://127.0.0.1:PORT" once it accepts requests.

Flags (a value follows the flag or comes after "="):
  --data DIR              state folder: cloud.db, uploads, clone samples, scratch files (required)
  --port N                listening port; 0 or absent = any free port (always on 127.0.0.1)
  --account ACC           an account created (or its password reset) at every start; repeatable
  --password PASS         the password of the --account before it
  --public-url URL        how clients reach this server (default http://127.0.0.1:PORT)
  --fonts-dir DIR         fonts offered for download (default /usr/share/fonts/truetype/wqy)
  --transfer-url URL      "serverurl" of /aigc/config/transfer/url (default: the public URL)
  --transfer-token TEXT   the transfer token handed out encrypted (default: random per start)
  --gemini-key TEXT       "geminikey" of the transfer answer
  --ali-key TEXT          "alikey" of the transfer answer
  --upload-server-id N    "server_id" named with every upload token (default 1)
  --max-body-mb N         largest request body (default 1024)
  --parse-delay-ms N      the least time a parse takes after /aigc/material/parse (default 1500)
  --script-delay-ms N     simulated script-writing time (default 300)
  --sms-code-ttl-s N      how long an SMS code may be used (default 300)
  --threads N             network threads (default 4)
  --config FILE           the providers: how films are understood, which models write, how speech is
                          made (YAML, below); without it OCR is on, nothing is reached over the network
  --show-sms-code         an SMS code is also shown in the answer of /user/getsmscode, which then asks
                          for no captcha (for a cloud started beside the program, where no SMS goes out)
  --dev-api               serve the /dev test paths below (off unless asked for)
  --help, -h              this text

Environment:
  MIREVAL_CLOUD_PARSE_DELAY_MS   when set, the least time in milliseconds a parse takes after
                                    /aigc/material/parse, in place of --parse-delay-ms

Every JSON path answers POST (any method works) with {"status", "msg", "data"?, "id"?, "total"?,
"list"?}: status 2 success, 1 failure (text in "msg"), 99 missing or refused login (token in the
Authorization header, as issued by /user/login). Paged lists take "page" (from 1) and "size" (default
10, at most 100); a page past the end is an empty "list" with the full "total". Paths marked [public]
need no login.
)";

// Written by hand like the flags and not derived from any table here, so it has to be kept in step
// with the paths the server answers. The columns are made of blanks and are not wrapped by the
// code.
constexpr const char* kPaths = R"(
Login and account (title bar, login dialog):
  /user/login [public]            {"acc", "pass": MD5 hex} -> data {"token", "userInfo"}
  /user/getcaptcha [public]       {"from"} -> data {"captcha_key", "image_base64", "tile_base64",
                                  "tile_x", "tile_y", "tile_width", "tile_height", "image_width",
                                  "image_height"}: both images are PNG as plain standard Base64 (no
                                  "data:" prefix), background 320x160, tile 50x50. The tile starts at
                                  (tile_x = 0, tile_y) and is slid right onto its hole.
  /user/checkcaptcha [public]     {"captcha_key", "X", "Y"}: X = the tile's left edge where it was
                                  released, in background pixels (Y is not checked); within 6 px of the
                                  hole passes -> data = proof token (text). Keys are single-use (a failed
                                  check uses it up) and live 5 minutes.
  /user/getsmscode [public]       {"phone", "type": 2 register | 3 reset, "key", "token"}; status 66
                                  without a valid captcha proof. The code (6 digits) is printed on the
                                  console instead of sent, and readable through /dev/smscode. One code
                                  per phone and type per minute; 5 wrong tries use a code up.
  /user/register [public]         {"acc", "pass": MD5 hex, "code", "recommend"}
  /user/resetpassword [public]    {"acc", "code", "pass": MD5 hex}; ends every login of the account
  /aigc/user/info                 -> data UserInfo ("notice" = the newest marquee notice)
  /aigc/user/check                -> data UserInfo
  /aigc/user/logout               {"from"}

Frame, settings and help (public):
  /aigc/config/version            {"from"} -> data {"version", "date", "description", "update_files"
                                  (a JSON text: [{"name", "url"}...])}; a fresh cloud announces 2.2.2
  /news/list                      {"type": 1 FAQ | 2 articles, "page", "size"} -> list, total;
                                  FAQ {"id", "title", "url", "content"}, article {"id", "title",
                                  "image", "introduce"}
  /news/detail                    {"id"} -> data {"title", "videourl", "content" (HTML), ...}
  /protocol/bytype                {"type": 1 user agreement | 2 privacy statement} -> data {"content"}
  GET /covers/ID.png, GET /help/guide.html, GET /media/tutorial.mp4   pictures, pages and video the
                                  content points at

Narration workspace and storyboard:
  /aigc/narrate/addtask           the creation dialog's task form (with "id" to edit a task) -> id;
                                  writes the storyboard (GENING, GENOK) and, for target 1, sends
                                  clipTask. "duration" (target seconds) shortens the stretches.
  /aigc/narrate/tasklist          {"page", "size", "keyword", "status", "videoid"} -> list, total
  /aigc/narrate/gettask           {"id", "simple"?} -> data {"task", "segment", "voice"}
  /aigc/narrate/reclip            {"id", "type": 1 storyboard | 2 speech | 3 clipping only}
  /aigc/narrate/stoptask          {"id"} -> sends cancelTask
  /aigc/narrate/deltask           {"id"} -> sends cancelTask
  /aigc/narrate/clippingcount     {} -> data {"count"}
  /aigc/narrate/startallclipping  {} -> data {"started"}; sends clipTask for each
  /aigc/narrate/pushtaskstatus    {"taskid", "status", "message", "path"} -> changeNarrateTask
  /aigc/narrate/updatevoicepath   {"taskid", "segment": [{"id", "path"}]}
  /aigc/narrate/segmentlist       {"id": task id} -> list (bundle order)
  /aigc/narrate/addsegment        {"id": task id} -> data {"id"}; appended, empty
  /aigc/narrate/sortsegment       {"taskid", "segments": [{"id", "sort"}]}
  /aigc/narrate/segmentupdate     {"id", "start", "end", "narration", "speechdir", "ost"}; changed words
                                  drop the recorded speech
  /aigc/narrate/segmentdel        {"id"}
  /aigc/narrate/gethighlightlist  {"id": material id} -> data {"list": [summary text, newest first]}
  /aigc/narrate/generatesummary   {"id": material id, "model_id", "force", "channel"?} -> data
                                  {"summary"}: JSON text {"highlight", "pain", "romance", "twist"}, items
                                  {"start", "end" as "MM:SS.mmm", "picture"}; the same for the same
                                  material; "force" writes it again

Option panels:
  /aigc/models/namelist           {"from"} -> list [{"id", "name"}]
  /aigc/models/channellist        {"model_id"} -> list [{"id", "name", "status": 1 = disabled}]
  /aigc/config/subtitle           {"from"} -> list [{"id", "color", "stroke_color", "stroke_width",
                                  "bg_color"}] (absent colours are null)
  /aigc/config/fontlist           {"page", "size"} -> list [{"id", "name", "font", "filename",
                                  "downurl", "image"}]; GET /fonts/FILE downloads the file, GET
                                  /font-previews/ID.png is the sample picture
  /aigc/config/transfer/url       {"openproxy"} -> data {"serverurl", "token" (encrypted), ...}

Materials, uploads and voices (the materials library and the voice panels):
  /aigc/material/add   /aigc/material/list   /aigc/material/detail   /aigc/material/delete
  /aigc/material/update   /aigc/material/parse   /aigc/material/classlist   /aigc/material/addclass
  /aigc/material/delclass   /aigc/material/clearall
  /aigc/file/gettoken   POST /api/file/upload (multipart, header Token)
  /aigc/voice/list   /aigc/voice/get   /aigc/voice/gen (answers audio bytes)   /aigc/voice/clone
  /aigc/voice/clonelist   /aigc/voice/clonedelete (these two answer status 200 on success)

Push channel:
  GET /ws?app=1&token=TOKEN       WebSocket; {"type":"ping"} is answered with pong; messages
                                  clipTask, cancelTask, changeNarrateTask, changeMaterial,
                                  changeUserInfo, alertEvent

Development paths (only with --dev-api; need a login; act on the caller's account unless said otherwise):
  /dev/narrate          {"path", "segments": [{"start", "end", "narration", "ost"}], "remarks"?,
                        "videoduration"?, "speek"?, "clip"?, "analyse"?, task-form keys?} -> data
                        {"taskid", "videoid", "segmentids", "delivered"}: a parsed material and a
                        GENOK task; with "analyse" the film at "path" is analysed in the background
                        for the material's lines and shots
  /dev/push             {"type", "data"} -> a push message of a declared type to the caller's connections
  /dev/upload/failures  {"count", "status"?} -> the next uploads fail with that HTTP status
  /dev/smscode          {"phone", "type"} -> data {"code"}: the last code sent (any phone)
  /dev/captcha          {"captcha_key"} -> data {"x", "y"}: where the hole is
  /dev/notice           {"kind": "marquee" | "alert", "content"} -> to every account: marquee changes
                        "notice" (changeUserInfo), alert is pushed once per account (alertEvent)
  /dev/version          {"version", "description"?, "update_files"?, "date"?} -> a newer release
)";

// Stands directly above the generated keys; its closing line break puts the first key on a line of
// its own.
constexpr const char* kConfigHead = R"(
Configuration file (--config FILE, YAML; every key may be left out unless it says "required"):
)";

// Its keys are typed out and not taken from the rows, so renaming analysis.transcription.url or
// its model key means changing this example as well.
constexpr const char* kConfigExample = R"(
A whisper server on this machine, for films without burnt-in subtitles:
  analysis:
    transcription: {url: http://127.0.0.1:8080/v1, model: whisper-1}
)";

// Where the help column starts, counted in characters from the left edge; wrapped lines are
// indented by the same amount.
constexpr size_t kHelpColumn = 34;
// The widest a generated line gets, unless a single word is too long for the 76 characters between
// the help column and this edge.
constexpr size_t kLineWidth = 110;

// What a key without a default takes.
std::string_view placeholder(const ConfigKey& key) {
  // There is no default case, so a compiler that warns about unhandled enum values points here
  // when a key type is added. The views returned are literals or texts of the static table, so
  // none of them dangles.
  switch (key.type) {
    case KeyType::Section:
    case KeyType::Records:
      // A section or a list has its value on the lines below it, so nothing is put behind the
      // colon.
      return "";
    case KeyType::Flag:
      return "true|false";
    case KeyType::Whole:
      return "N";
    case KeyType::Text:
      return "TEXT";
    case KeyType::Url:
      return "URL";
    case KeyType::TextList:
      return "[TEXT, ...]";
    case KeyType::Choice:
      // The accepted texts are shown with their bars, "offline|openai", in the same style as
      // "true|false".
      return key.choices;
  }
  // Reached only by a value outside the enum; it gives the function a result on every path.
  return "";
}

// "  models:" / "    - id: N" / "      name: TEXT": the key as it stands in the file, a record's first key
// behind the list's dash.
std::string keyColumn(const ConfigKey& key, bool firstOfRecord) {
  const std::string_view path = key.path;
  const size_t lastDot = path.rfind('.');
  // Only the last part of the path is printed, as the indentation stands for the rest:
  // "models[].channels" shows as "channels".
  const std::string_view name = lastDot == std::string_view::npos ? path : path.substr(lastDot + 1);
  // Two blanks set the keys off from the headings; each level of the path then adds two more.
  size_t indent = 2;
  for (size_t at = 0; (at = path.find('.', at)) != std::string_view::npos; ++at) indent += 2;
  // Each list on the way adds two columns for its dash. "models[].id" has one dot and one "[]", so
  // 2 + 2 + 2 = 6 blanks; "models[].channels[].id" has two of each and gets 10.
  for (size_t at = 0; (at = path.find("[]", at)) != std::string_view::npos; at += 2) indent += 2;
  std::string line(indent, ' ');
  // The dash takes the last two of the blanks, so the first key lines up with the others of its
  // record: four blanks, "- " and "id", above six blanks and "name". The indent is at least 6
  // here, since such a path holds a dot and a "[]".
  if (firstOfRecord) line.replace(indent - 2, 2, "- ");
  // A default is shown in its YAML form, so an empty text appears as two quote marks and can be
  // copied into a file as it is.
  const std::string_view value = key.fallback.empty() ? placeholder(key) : key.fallback;
  return fmt::format("{}{}:{}{}", line, name, value.empty() ? "" : " ", value);
}

// Puts what the row demands before its help line. The url of a channel becomes "with provider
// openai: required: POST {url}/chat/completions".
std::string helpColumn(const ConfigKey& key) {
  std::string text;
  if (!key.with.empty()) text += fmt::format("with provider {}: ", key.with);
  // The id rows say "required:" in their own help line and do not set this field; setting it as
  // well would print the word twice.
  if (key.required) text += "required: ";
  // Only a least of 1 is put into words here.
  if (key.least == 1) text += "positive; ";
  return text + std::string(key.help);
}

// The key, then its help from kHelpColumn on, wrapped at kLineWidth.
void appendKey(std::string& out, const std::string& keyText, const std::string& help) {
  std::string line = keyText;
  // Keeps at least two blanks between key and help. A key text of 20 characters is filled up to
  // 34; one of 33 becomes 35, so its help starts one column late on that line only.
  line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
  // Takes the help word by word, cut at blanks, and starts a new line before a word that would not
  // fit.
  for (size_t at = 0; at < help.size();) {
    size_t end = help.find(' ', at);
    if (end == std::string::npos) end = help.size();
    const std::string_view word = std::string_view(help).substr(at, end - at);
    // The line already ends in a blank, so its length plus the word is the exact width: 100 and 10
    // give 110 and stay, 100 and 11 wrap. The second test keeps a word that is too long by itself
    // from leaving a line of blanks above it; it is printed past the edge.
    if (line.size() + word.size() > kLineWidth && line.size() > kHelpColumn) {
      line.pop_back();  // the blank after the last word
      out += line + "\n";
      line.assign(kHelpColumn, ' ');
    }
    line += word;
    line += ' ';
    // Steps over the blank. After the last word this lies one past the end of the text, which the
    // loop condition allows for.
    at = end + 1;
  }
  while (line.ends_with(' ')) line.pop_back();
  // Blanks at the end are gone by now, so a row with an empty help line would print its key alone.
  out += line + "\n";
}

std::string configKeysHelp() {
  std::string out = kConfigHead;
  // The path of the row before, empty for the first. It is a view into the static table, so it can
  // be carried from one round to the next.
  std::string_view previous;
  for (const ConfigKey& key : configKeys()) {
    const size_t lastDot = key.path.rfind('.');
    // A key at the top, such as "models", has no dot and gets an empty parent.
    const std::string_view parent = lastDot == std::string_view::npos ? "" : key.path.substr(0, lastDot);
    // A key gets the dash when the row just before it is the list it belongs to: "models[].id" has
    // the parent "models[]" and follows "models". "models[].name" follows "models[].id" and gets
    // none. The test for "[]" has to come first, as taking 2 from the length of an empty parent
    // would wrap around.
    appendKey(out, keyColumn(key, parent.ends_with("[]") && previous == parent.substr(0, parent.size() - 2)),
              helpColumn(key));
    previous = key.path;
  }
  // The example begins with a line break, which sets it off from the last key.
  return out + kConfigExample;
}

}  // namespace

// The order is part of the text: the flags speak of the YAML and of the /dev paths as standing
// "below", so the keys and the paths have to follow them.
std::string helpText() {
  return usage() + kFlags + configKeysHelp() + kPaths;
}

}  // namespace mireval::cloud
