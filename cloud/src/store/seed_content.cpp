/*
 * Fills a cloud's database with its starting content and brings the model list in line with the
 * configuration. seedContent drives it: it walks a list pairing table names with fill functions
 * and runs a function only when isEmpty finds its table without rows. The texts are constants
 * here, so changing one reaches a database only if the table concerned is empty at the time.
 * Models and channels take another path and are deleted and rewritten on each call.
 */
#include "store/seed_content.hpp"

#include <string_view>

#include "store/records.hpp"

namespace mireval::cloud {
namespace {

// The table name is formatted into the statement because SQL cannot bind an identifier; it comes
// from the fixed list in seedContent, not from input. COUNT(*) gives one row even for an empty
// table, so [0] exists.
bool isEmpty(Database& db, std::string_view table) {
  return db.query(fmt::format("SELECT COUNT(*) AS n FROM {}", table))[0].integer("n") == 0;
}

void seedNotices(Database& db) {
  constexpr const char* marquees[] = {
      "本地参考云已启动：所有数据保存在本机，短信验证码显示在控制台。",
      "新功能：分镜编辑器支持提取剧情高光并一键插入原声片段。",
      "欢迎使用影视解说：导入视频、解析素材、一键生成解说成片。",
  };
  for (const char* text : marquees) {
    db.execute("INSERT INTO notices (kind, content, created_at) VALUES ('marquee', ?, ?)", {text, nowText()});
  }
}

// In the entries below either url or content is filled: the one that points to a page leaves
// content empty, the others carry their answer as text.
struct FaqSeed {
  const char* title;
  const char* url;  // a path on this server, or empty
  const char* content;
};

constexpr FaqSeed kFaq[] = {
    {"素材解析失败怎么办？", "",
     "请确认视频文件可以正常播放，时长不少于1分钟，并保持网络畅通。解析失败的素材可在素材中心重新点击“解析”。"},
    {"为什么成片里同时出现了两层字幕？", "",
     "原视频自带字幕时，请在创建任务时打开“原字幕模糊效果”，并用“调整参数”圈出原字幕所在区域。"},
    {"如何使用自己的声音解说？", "",
     "在创建任务的“语音设置”中切换到“语音克隆”，上传一段8到20秒的清晰人声，或从视频中截取，克隆完成后即可选用。"},
    {"剪辑速度太慢怎么办？", "",
     "在设置中心打开“GPU加速”，并根据电脑配置调整并发数。并发数越大越占用系统资源，修改后需重启软件。"},
    {"新手入门图文教程", "/help/guide.html", ""},
    {"字幕字体显示不正确？", "",
     "选择字体后软件会自动下载并安装字体。如提示需要管理员权限，请以管理员身份运行软件，或按向导手动安装字体。"},
};

struct ArticleSeed {
  const char* title;
  const char* introduce;
  const char* videourl;
  const char* content;
};

constexpr ArticleSeed kArticles[] = {
    {"三分钟上手：从导入视频到生成解说成片", "导入、解析、创建任务、等待成片，一条龙完成第一条解说视频。", "",
     "<h3>第一步：导入视频</h3><p>在“影视解说 → 素材中心”点击<b>新增视频</b>，选择本地的电影或剧集文件。</p>"
     "<h3>第二步：解析素材</h3><p>点击卡片上的<b>解析</b>，软件会压缩并上传视频，云端分析完成后标签变为“已解析”。</p>"
     "<h3>第三步：创建任务</h3><p>点击<b>剪辑</b>，选择剪辑目标、解说方案、音色与字幕样式后确定。</p>"
     "<h3>第四步：查看成片</h3><p>在“剪辑列表”中等待进度完成，成片可直接播放、复制到桌面或打开所在文件夹。</p>"},
    {"分镜编辑进阶：手动调整解说文案与原声片段", "学会编辑分镜、插入高光原声，让解说节奏更抓人。",
     "/media/tutorial.mp4",
     "<p>选择剪辑目标为<b>手动调整分镜</b>后，任务会在分镜生成完成时停下，等待您编辑。</p>"
     "<ul><li>拖动左侧手柄调整分镜顺序；</li><li>修改截取时间与解说文案后点击保存；</li>"
     "<li>点击<b>提取高光</b>，把精彩片段作为原声插入分镜。</li></ul>"
     "<p>编辑完成后点击<b>合成语音并剪辑</b>，软件会重新合成语音并生成成片。</p>"},
};

void seedNews(Database& db) {
  // The counter runs on through both loops, so the six FAQ entries get sort 0 to 5 and the two
  // articles 6 and 7.
  int64_t sort = 0;
  for (const FaqSeed& f : kFaq) {
    db.execute("INSERT INTO news (type, sort, title, url, content, created_at) VALUES (1, ?, ?, ?, ?, ?)",
               {sort++, f.title, f.url, f.content, nowText()});
  }
  for (const ArticleSeed& a : kArticles) {
    int64_t id = db.insert(
        "INSERT INTO news (type, sort, title, introduce, videourl, content, created_at) VALUES (2, ?, ?, ?, ?, ?, ?)",
        {sort++, a.title, a.introduce, a.videourl, a.content, nowText()});
    // The cover's path contains the row's own id, known only after the insert, so it takes a
    // second statement: id 7 gives /covers/7.png.
    db.execute("UPDATE news SET image = ? WHERE id = ?", {fmt::format("/covers/{}.png", id), id});
  }
}

constexpr const char* kUserAgreement =
    "<h2>用户协议</h2>"
    "<p>欢迎使用影视解说软件（以下简称“本软件”）。在注册和使用本软件前，请您仔细阅读本协议。</p>"
    "<h3>一、账号注册与使用</h3><p>您应使用本人手机号注册账号，并妥善保管账号与密码。"
    "因您保管不善导致的损失由您自行承担。</p>"
    "<h3>二、内容规范</h3><p>您上传、剪辑和发布的视频内容应当取得合法授权，不得侵犯他人的著作权、肖像权等合法权益。</p>"
    "<h3>三、服务变更</h3><p>我们可能根据业务需要调整服务内容，并通过软件公告提前告知。</p>"
    "<h3>四、其他</h3><p>本协议的解释与争议解决适用中华人民共和国法律。</p>";

// Plain text broken by newlines, while the user agreement above is HTML.
constexpr const char* kPrivacyStatement =
    "隐私说明\n"
    "\n"
    "我们重视您的个人信息保护。本说明介绍我们如何收集、使用和保护您的信息。\n"
    "1. 我们收集的信息：注册手机号、登录记录，以及您主动上传用于解析的视频和音频。\n"
    "2. 信息的使用：仅用于提供视频解析、文案生成、语音合成等服务，不会出售给任何第三方。\n"
    "3. 信息的存储：您的视频素材与剪辑成片保存在您的电脑上，云端仅保留解析所需的压缩副本。\n"
    "4. 您的权利：您可以随时删除素材和任务，或联系客服注销账号。\n";

void seedProtocols(Database& db) {
  db.execute("INSERT INTO protocols (type, title, content, updated_at) VALUES (1, '用户协议', ?, ?)",
             {kUserAgreement, nowText()});
  db.execute("INSERT INTO protocols (type, title, content, updated_at) VALUES (2, '隐私说明', ?, ?)",
             {kPrivacyStatement, nowText()});
}

void seedVersion(Database& db) {
  db.execute("INSERT INTO versions (version, date, description, update_files) VALUES (?, ?, ?, '[]')",
             {kSeedVersion, nowText(), "首个版本"});
}

// The configuration is the one source of the models and channels the page lists, so they are written
// again at every start: a channel added, renamed or disabled in the file shows at once.
void seedModels(Database& db, const std::vector<WriterModel>& models) {
  // Channels are deleted before the models their model_id names and inserted after them, the order
  // a foreign key on model_id would need.
  db.execute("DELETE FROM model_channels");
  db.execute("DELETE FROM models");
  for (const WriterModel& model : models) {
    db.execute("INSERT INTO models (id, name) VALUES (?, ?)", {model.id, model.name});
    for (const WriterChannel& c : model.channels) {
      // A disabled channel is still written, with status 1; 0 stands for one that is not disabled.
      db.execute("INSERT INTO model_channels (id, model_id, name, status) VALUES (?, ?, ?, ?)",
                 {c.id, model.id, c.name, int64_t{c.disabled ? 1 : 0}});
    }
  }
}

void seedSubtitleStyles(Database& db) {
  struct Style {
    const char* color;
    const char* stroke;  // empty when the style has no outline
    int64_t width;
    const char* background;  // empty when transparent
  };
  constexpr Style styles[] = {
      {"#ffffff", "#000000", 2, ""}, {"#ffe14d", "#000000", 2, ""}, {"#ffffff", "", 0, "#000000"},
      {"#000000", "#ffffff", 2, ""}, {"#ff4d4f", "#ffffff", 2, ""}, {"#63e2b7", "#1b2636", 3, ""},
      {"#ffffff", "#ff6a00", 3, ""}, {"#1e90ff", "#ffffff", 2, ""}, {"#ffffff", "", 0, "#e6007a"},
      {"#333333", "", 0, "#ffe14d"}, {"#ffd700", "#8b0000", 3, ""}, {"#ffffff", "#4b0082", 2, ""},
  };
  // Ids are given explicitly from 1 in list order, so the white text on black, third in the list,
  // is style 3. A style added in the middle would shift the ids after it in a newly seeded
  // database.
  int64_t id = 1;
  for (const Style& st : styles) {
    db.execute("INSERT INTO subtitle_styles (id, color, stroke_color, stroke_width, bg_color) VALUES (?, ?, ?, ?, ?)",
               {id++, st.color, st.stroke, st.width, st.background});
  }
}

}  // namespace

void seedContent(Database& db, const CloudConfig& config) {
  struct Seed {
    const char* table;
    void (*fill)(Database&);
  };
  // Each name must be the table its function fills, since the emptiness check looks only there.
  // seedModels is not in the list because it also needs the configuration and runs whatever the
  // tables hold.
  constexpr Seed seeds[] = {{"notices", seedNotices},
                            {"news", seedNews},
                            {"protocols", seedProtocols},
                            {"versions", seedVersion},
                            {"subtitle_styles", seedSubtitleStyles}};
  for (const Seed& seed : seeds) {
    // Check and fill share a transaction so that a fill failing part way does not leave a few rows
    // behind, which the next start would take for a seeded table.
    db.transaction([&] {
      if (isEmpty(db, seed.table)) seed.fill(db);
    });
  }
  db.transaction([&] { seedModels(db, config.models); });
}

}  // namespace mireval::cloud
