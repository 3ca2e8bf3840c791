// Desktop mode: one frameless GTK 3 window hosting a WebKitGTK 4.1 web view.
//
// The page is served from the embedded files through the "mireval" URI scheme, which is the page's origin
// (mireval://app/). The bridge protocol runs over the script-message handler "mireval": calls go to
// executor tasks, answers and events reach the page on the GTK main thread through
// window.__mirevalReceive. The start-up hook runs once before the page loads; the page-loaded hook runs on
// an executor task every time the page finishes loading. Must be run on the main thread; fails when GTK
// cannot open a display.
#pragma once

#include <memory>
#include <span>

#include "shell/page_files.hpp"
#include "shell/shell.hpp"

namespace mireval::shell {

class GtkShell : public Shell {
 public:
  explicit GtkShell(std::span<const PageFile> page);
  ~GtkShell() override;

  Status run(Environment& env) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mireval::shell
