// The updater beside the program ("update.exe" on Windows, "update" elsewhere) and its replacement
// "<name>.temp" that a previous update may have left. Thread-safe; work in the process's working
// directory.
#pragma once

#include <string>

#include "base/result.hpp"

namespace mireval::desktop {

// Swaps a waiting replacement in: deletes the old updater and renames the ".temp" file. Only logs.
void handleUpdateTempFile();

// Starts the updater with the update-file list as one Base64 argument, without waiting. Fails with
// "没有更新文件", "获取运行目录失败: …", "更新程序不存在: PATH" or "启动更新程序失败: …".
Status startUpdater(const std::string& files);

}  // namespace mireval::desktop
