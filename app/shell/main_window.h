#pragma once
// The one window "main": a GTK window holding a WebKit web view that shows the embedded
// interface under halvex://localhost/ and nothing else, with the page scripts added at
// document start and the page's calls arriving through one script message handler with a reply.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/shell/app_context.h"
#include "core/result.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitAutomationSession WebKitAutomationSession;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace halvex::shell {

struct WindowSettings {
  std::string profile_dir;  // the web view's storage (local storage keeps the theme)
  std::string cache_dir;
  bool automation = false;  // test entry only: a WebDriver session may drive the view
  bool mica = false;        // not available here; an ordinary opaque window either way
  bool gpu = true;          // false: the page is painted without GL compositing
};

// A call from the page: command name, argument JSON text and the id to answer it by.
using PageCall = std::function<void(std::string command, std::string args_json, uint64_t reply_id)>;

// What the window hands back to the application, on the GTK thread.
struct WindowHooks {
  PageCall on_call;
  std::function<void()> on_closed;  // the window was destroyed
  // A web link the user clicked: the desktop's browser shows it, never this window.
  std::function<void(const std::string& uri)> open_in_browser;
  std::function<void(const std::string& message)> warn;
};

class MainWindow {
 public:
  // Creates and shows the window.
  static Result<std::unique_ptr<MainWindow>, std::string> create(const AppContext& context,
                                                                 const WindowSettings& settings, WindowHooks hooks);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Everything below runs on the GTK thread.
  // Answers one page call; a reply id already answered (or unknown) is ignored.
  void answer(uint64_t reply_id, bool ok, const std::string& text);
  // Hands one channel delivery to the page's receiving function `callback_id`.
  void run_callback(uint32_t callback_id, const std::string& delivery_json);
  // The page shown now is the program's own (the embedded files under halvex://localhost/).
  bool shows_local_page() const;

  // Window commands of the page.
  void set_theme(std::optional<bool> dark);  // nothing: follow the system
  void start_dragging();
  void toggle_maximize();
  bool is_maximized() const;
  void minimize();
  void close();
  std::string title() const;

  GtkWindow* gtk_window() const;
  WebKitWebView* web_view() const { return view_; }

 private:
  MainWindow(const AppContext& context, WindowHooks hooks);
  struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
  };
  static int on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, void* self);
  static int on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, int type, void* self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, void* self);
  static void on_destroy(GtkWidget*, void* self);

  const AppContext& context_;
  WindowHooks hooks_;
  GtkWidget* window_ = nullptr;  // owned by GTK; null once destroyed
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;  // our reference
  std::unordered_map<uint64_t, PendingReply> replies_;
  uint64_t next_reply_ = 1;
  std::optional<bool> system_prefers_dark_;
};

}  // namespace halvex::shell
