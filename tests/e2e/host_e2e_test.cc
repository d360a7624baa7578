// SPDX-License-Identifier: GPL-3.0-or-later
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

// Last: Xlib defines macros (None, Bool, Status) that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// The running program, ended by its process id if a test leaves it behind.
class Program {
 public:
  explicit Program(std::vector<std::string> argv, const std::string& dataHome) {
    gchar** env = g_environ_setenv(g_get_environ(), "XDG_DATA_HOME", dataHome.c_str(), TRUE);
    std::vector<gchar*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, args.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                       &_pid, &error)) {
      ADD_FAILURE() << "cannot start: " << error->message;
      g_error_free(error);
      _pid = 0;
    }
    g_strfreev(env);
  }
  ~Program() {
    if (_pid > 0 && !_status) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
  }

  // The wait status once the program has ended within `limit`.
  std::optional<int> waitForExit(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!_status && _pid > 0 && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(_pid, &status, WNOHANG) == _pid) {
        _status = status;
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    return _status;
  }

 private:
  GPid _pid = 0;
  std::optional<int> _status;
};

std::string windowName(Display* display, Window window) {
  char* name = nullptr;
  std::string result;
  if (XFetchName(display, window, &name) && name) {
    result = name;
    XFree(name);
  }
  return result;
}

// A mapped top-level window called `name` (children of the root or of a window manager frame).
std::optional<Window> findMappedWindow(Display* display, const std::string& name) {
  std::vector<Window> pending{DefaultRootWindow(display)};
  for (int depth = 0; depth < 3 && !pending.empty(); ++depth) {
    std::vector<Window> next;
    for (Window parent : pending) {
      Window root = 0;
      Window ignored = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display, parent, &root, &ignored, &children, &count)) continue;
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (windowName(display, children[i]) == name &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
          Window found = children[i];
          XFree(children);
          return found;
        }
        next.push_back(children[i]);
      }
      if (children) XFree(children);
    }
    pending = std::move(next);
  }
  return std::nullopt;
}

std::set<unsigned long> colours(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  std::set<unsigned long> seen;
  struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }  // a macro, not a function
  };
  std::unique_ptr<XImage, ImageDestroyer> image(
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
  if (!image) return seen;
  for (int y = 0; y < attributes.height; y += 4) {
    for (int x = 0; x < attributes.width; x += 4) seen.insert(XGetPixel(image.get(), x, y));
  }
  return seen;
}

void closeLikeTheWindowManager(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

TEST(HostEndToEnd, ShowsTheApplicationsFirstFrameAndExitsWhenTheWindowIsClosed) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  ASSERT_TRUE(display) << "needs an X display (make test runs the tests under Xvfb)";
  char* dataHome = g_dir_make_tmp("pelmora-e2e-XXXXXX", nullptr);
  ASSERT_NE(dataHome, nullptr);

  Program program({PELMORA_BUNDLE_DIR "/pelmora", "--ignored", "argument"}, dataHome);
  std::optional<Window> window;
  auto limit = std::chrono::steady_clock::now() + 30s;
  while (!(window = findMappedWindow(display.get(), "pelmora")) &&
         std::chrono::steady_clock::now() < limit) {
    ASSERT_FALSE(program.waitForExit(50ms)) << "the program ended before showing its window";
  }
  ASSERT_TRUE(window) << "no window called pelmora was mapped";

  XWindowAttributes attributes{};
  XGetWindowAttributes(display.get(), *window, &attributes);
  EXPECT_EQ(attributes.width, 1280);
  EXPECT_EQ(attributes.height, 800);
  // Mapped only after the first frame, so the application's content follows the map at once;
  // without a compositor the pixels still wait for the expose round trip, which a busy machine
  // may delay by a few frames.
  std::size_t shownColours = 0;
  const auto drawLimit = std::chrono::steady_clock::now() + 2s;
  while ((shownColours = colours(display.get(), *window).size()) <= 2u &&
         std::chrono::steady_clock::now() < drawLimit) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(shownColours, 2u);

  std::string shot = PELMORA_E2E_OUTPUT_DIR "/host-first-frame.png";
  std::filesystem::remove(shot);
  gchar* importArgs[] = {const_cast<gchar*>("import"), const_cast<gchar*>("-window"),
                         const_cast<gchar*>("root"), shot.data(), nullptr};
  int importStatus = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, importArgs, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                           nullptr, nullptr, &importStatus, nullptr));
  EXPECT_EQ(importStatus, 0);
  EXPECT_GT(std::filesystem::file_size(shot), 0u);

  closeLikeTheWindowManager(display.get(), *window);
  std::optional<int> status = program.waitForExit(20s);
  ASSERT_TRUE(status) << "the program did not end after its window was closed";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);

  std::filesystem::remove_all(dataHome);
  g_free(dataHome);
}

}  // namespace
