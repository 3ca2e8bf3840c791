/*
 * Registers the desktop operations with a Bindings registry, as lambdas that pass their arguments
 * to one Desktop object and return its answer. They share the service name "Core" with the
 * bindings of the core module, so the page sees a single service backed by two objects.
 */
#include "desktop/bind_desktop.hpp"

namespace mireval::desktop {

void bindDesktop(Bindings& b, Desktop& d) {
  // The handlers capture `d` and not this string, so they don't depend on it after the function
  // returns.
  const std::string core = "Core";
  b.bind(core, "RunUpdateProgram", [&d](std::string files) { return d.RunUpdateProgram(files); });
  b.bind(core, "InstallAppxPackage", [&d](std::string path) { return d.InstallAppxPackage(path); });
  b.bind(core, "OpenFilePath", [&d](std::string path) { return d.OpenFilePath(path); });
  b.bind(core, "OpenFile", [&d](std::string path) { return d.OpenFile(path); });
  b.bind(core, "CopyFileToDesktop", [&d](std::string path) { return d.CopyFileToDesktop(path); });
  b.bind(core, "DeleteFile", [&d](std::string path) { return d.DeleteFile(path); });
  b.bind(core, "OpenFileDialog", [&d](OpenDialogOptions options) { return d.OpenFileDialog(options); });
  b.bind(core, "OpenMultipleFilesDialog",
         [&d](OpenDialogOptions options) { return d.OpenMultipleFilesDialog(options); });
  b.bind(core, "ShowMessage", [&d](std::string title, std::string message) { return d.ShowMessage(title, message); });
  b.bind(core, "ReadFile", [&d](std::string path) { return d.ReadFile(path); });
  // With `install` false the call ends once the font file is in the local folder.
  b.bind(core, "DownloadAndInstallFont", [&d](std::string name, std::string url, bool install) {
    return d.DownloadAndInstallFont(name, url, install);
  });
}

}  // namespace mireval::desktop
