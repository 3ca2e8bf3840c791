// The desktop shell without a display fails with its text (which the application appends to error.log),
// and refuses to hand anything but web addresses to the system browser. The window itself is covered by
// desktop_smoke.sh under Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/window_ops.hpp"

namespace mireval::shell {

TEST(GtkShellTest, FailsWithItsTextWhenNoDisplayCanBeOpened) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  Executor executor;
  events::EventBus bus{executor};
  Bindings bindings;
  bool started = false;
  Environment env{.window = {},
                  .hooks = {.onStartup = [&](auto) { started = true; }, .onReady = [] {}},
                  .bindings = bindings,
                  .bus = bus,
                  .executor = executor};
  GtkShell shell{{}};
  auto ran = shell.run(env);
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().message(), "窗口创建失败: 无法连接显示器 (DISPLAY=未设置)");
  EXPECT_FALSE(started);
}

TEST(GtkShellTest, OnlyWebAddressesGoToTheSystemBrowser) {
  EXPECT_TRUE(gtk::isWebAddress("https://mireval.app/help"));
  EXPECT_TRUE(gtk::isWebAddress("HTTP://127.0.0.1:8080/"));
  EXPECT_FALSE(gtk::isWebAddress("file:///etc/passwd"));
  EXPECT_FALSE(gtk::isWebAddress("javascript:alert(1)"));
  EXPECT_FALSE(gtk::isWebAddress("/usr/bin/xterm"));
}

}  // namespace mireval::shell
