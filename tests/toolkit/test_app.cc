// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny application library for the engine tests. It records what the engine hands it and
// reports it on the channel "test/app"; its exit answer is held until the test releases it.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/app_context.h"
#include "toolkit/completion.h"
#include "toolkit/method_channel.h"

namespace {

using namespace pelmora;

struct Recorded {
  std::vector<std::string> arguments;
  std::vector<std::string> viewEvents;
  std::vector<std::string> lifecycle;
  int exitRequests = 0;
  ExitResponse exitAnswer = ExitResponse::Exit;
  std::unique_ptr<Completion> exitRelease;
  std::unique_ptr<MethodChannel> channel;
  std::vector<Subscription> subscriptions;
};

std::unique_ptr<Recorded> recorded;
int shutdowns = 0;
std::vector<std::string> lastLifecycle;

ValueList texts(const std::vector<std::string>& items) {
  ValueList list;
  for (const auto& item : items) list.emplace_back(item);
  return list;
}

Task<ExitResponse> answerExit() {
  ++recorded->exitRequests;
  co_await recorded->exitRelease->wait();
  recorded->exitRelease->reset();
  co_return recorded->exitAnswer;
}

void handle(AppContext* context, MethodCall call, MethodReply reply) {
  if (call.method == "arguments") return reply.success(texts(recorded->arguments));
  if (call.method == "assets") return reply.success(context->assetsDir().string());
  if (call.method == "views") {
    ValueList ids;
    for (const auto& view : context->views()) ids.emplace_back(static_cast<long long>(view.id));
    return reply.success(ids);
  }
  if (call.method == "viewEvents") return reply.success(texts(recorded->viewEvents));
  if (call.method == "lifecycle") return reply.success(texts(recorded->lifecycle));
  if (call.method == "state") {
    return reply.success(std::string(lifecycleStateText(context->lifecycleState())));
  }
  if (call.method == "exitRequests") return reply.success(recorded->exitRequests);
  if (call.method == "answerExit") {
    recorded->exitAnswer =
        call.arguments == Value("cancel") ? ExitResponse::Cancel : ExitResponse::Exit;
    recorded->exitRelease->signal();
    return reply.success();
  }
  reply.notImplemented();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void pelmora_app_main(AppContext* context) {
  recorded = std::make_unique<Recorded>();
  recorded->arguments = context->arguments();
  recorded->exitRelease = std::make_unique<Completion>();

  for (const auto& view : context->views()) {
    if (view.id != AppContext::mainViewId()) continue;
    GtkWidget* label = gtk_label_new("test app");
    gtk_widget_set_name(label, "test-app-content");
    gtk_widget_show(label);
    gtk_container_add(GTK_CONTAINER(view.widget), label);
  }

  recorded->channel = std::make_unique<MethodChannel>(context->messenger(), "test/app");
  recorded->channel->setMethodCallHandler(
      [context](MethodCall call, MethodReply reply) { handle(context, std::move(call), reply); });
  recorded->subscriptions.push_back(
      context->observeViews([](AppContext::ViewChange change, std::int64_t id) {
        recorded->viewEvents.push_back(
            (change == AppContext::ViewChange::Added ? "added:" : "removed:") + std::to_string(id));
      }));
  recorded->subscriptions.push_back(context->observeLifecycle([](LifecycleState state) {
    recorded->lifecycle.emplace_back(lifecycleStateText(state));
    lastLifecycle = recorded->lifecycle;
  }));
  context->setExitRequestHandler(answerExit);
  recorded->subscriptions.push_back(context->observeShutdown([] {
    ++shutdowns;
    // Everything that refers to the context goes before the engine unloads the library.
    recorded.reset();
  }));
}

// Read by the tests through dlsym once the context is gone.
extern "C" __attribute__((visibility("default"))) int pelmora_test_app_shutdowns() {
  return shutdowns;
}

extern "C" __attribute__((visibility("default"))) const char* pelmora_test_app_last_lifecycle() {
  static std::string joined;
  joined.clear();
  for (const auto& s : lastLifecycle) joined += s + ",";
  return joined.c_str();
}
