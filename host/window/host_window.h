// The main window: its whole area is the engine's view of the application. It
// owns the view controller and the host state, hides on close, ends the
// program on Quit, and at the first frame shows itself (unless started with
// --startup) and hands pending shares to the application.
#pragma once

#include <memory>

#include "base/shared_content.h"
#include "channel/platform_handler.h"
#include "embedding/engine.h"
#include "os/host_services.h"
#include "window/win32_window.h"

class HostWindow : public Win32Window {
 public:
  HostWindow(const embedding::EngineProject& project, SharedContent pendingShare, HostServices services);
  ~HostWindow() override;

  // Closes the window for good, like the Quit of the tray menu: the close is
  // posted and handled from the event loop.
  void Quit();

  PlatformHandler* GetPlatformHandler() const { return platformHandler.get(); }

 protected:
  bool HandleMessage(QEvent* event) override;
  bool OnCreate() override;
  void OnDestroy() override;

 private:
  void OnFirstFrame();
  // The view fills the window, so the desktop delivers drags to the view:
  // they are taken as the main window's own.
  class DropForwarder;

  embedding::EngineProject project;
  SharedContent pendingShare;
  HostServices services;
  std::unique_ptr<embedding::ViewController> viewController;
  std::unique_ptr<PlatformHandler> platformHandler;
  std::unique_ptr<DropForwarder> dropForwarder;
};
