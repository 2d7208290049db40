/*
 * Builds the GTK window and its WebKit view, which is bound to a web context with its own data and
 * cache folders and a custom scheme served from the asset table. The page's calls arrive at
 * on_script_message, which parks each reply under a fresh id and hands that id to hooks_.on_call;
 * answer later settles it, and the destructor fails any still open. Every navigation, new window
 * and response passes through on_decide_policy and decide_page_request. on_destroy nulls window_
 * and view_, so the window commands become no-ops once GTK has destroyed the window.
 */
#include "app/shell/main_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/core.h>

#include "app/shell/asset_server.h"
#include "app/shell/page_policy.h"
#include "app/shell/page_scripts.h"

namespace halvex::shell {

namespace {

// Default size and minimum size of the window, in pixels.
constexpr int kWidth = 1280, kHeight = 820, kMinWidth = 960, kMinHeight = 620;

// Gives an empty string when the property is missing or is not a string. Both the property value
// and the converted text are owned here, hence the free and the unref.
std::string js_string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string out;
  if (value != nullptr && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    out = text;
    g_free(text);
  }
  if (value != nullptr) g_object_unref(value);
  return out;
}

// Serves halvex://localhost/<path> from the embedded files; another host of the scheme gets nothing.
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  // `data` is the AppContext registered with the scheme in create, so it must outlive the web
  // context.
  const AppContext& context = *static_cast<const AppContext*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI that is_own_page rejects gets a permission error naming kStartUrl instead of a response.
  if (uri == nullptr || !is_own_page(uri)) {
    GError* refused = g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "only %s is served", kStartUrl.data());
    webkit_uri_scheme_request_finish_error(request, refused);
    g_error_free(refused);
    return;
  }
  // One nonce source is kept per thread, made on the first request served on that thread.
  static thread_local NonceSource nonces = random_nonces();
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is served as "/".
  AssetResponse answer = serve_asset(*context.assets, context.content_security_policy, path ? path : "/", nonces);

  // g_bytes_new copies the body, so `answer` may go away once the response is built.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // The content type goes both on the response and into the header map. Content-Security-Policy is
  // added only when serve_asset supplies one.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  if (answer.content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", answer.content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The finished request holds what it needs, so the local references are dropped.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Added to the top frame of our own page only: a page or frame from anywhere else never gets
// the bridge. `world` null: the page's own script world.
void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world = nullptr) {
  // kStartUrl followed by "*" is the only allowed pattern. The list ends in null, as WebKit
  // expects.
  const std::string own_pages = std::string(kStartUrl) + "*";
  const char* const allow[] = {own_pages.c_str(), nullptr};
  // A std::string is made because a string_view need not end in a NUL.
  const std::string text(source);
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto when = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script = world != nullptr
                                 ? webkit_user_script_new_for_world(text.c_str(), frames, when, world, allow, nullptr)
                                 : webkit_user_script_new(text.c_str(), frames, when, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager keeps its own reference to the script.
  webkit_user_script_unref(script);
}

WebKitWebContext* new_web_context(const WindowSettings& settings) {
  // The profile and cache folders from settings set where the view keeps its storage. The context
  // takes its own reference to the manager, so the local one is released at once.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", settings.profile_dir.c_str(), "base-cache-directory", settings.cache_dir.c_str(),
      nullptr);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(data);
  return context;
}

}  // namespace

MainWindow::MainWindow(const AppContext& context, WindowHooks hooks) : context_(context), hooks_(std::move(hooks)) {}

Result<std::unique_ptr<MainWindow>, std::string> MainWindow::create(const AppContext& context,
                                                                    const WindowSettings& settings,
                                                                    WindowHooks hooks) {
  // The constructor is private, so the unique_ptr is built with new.
  std::unique_ptr<MainWindow> self(new MainWindow(context, std::move(hooks)));

  // The context must exist before the view, which is constructed with it.
  self->web_context_ = new_web_context(settings);
  if (self->web_context_ == nullptr) return err(std::string("the web view's context cannot be created"));
  std::string scheme(kScheme);
  // GLib user data is a non-const pointer. serve_request only reads the context through it.
  webkit_web_context_register_uri_scheme(self->web_context_, scheme.c_str(), serve_request,
                                         const_cast<AppContext*>(&context), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(self->web_context_);
  // Pages from the scheme count as secure for WebKit.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  if (settings.automation) {
    webkit_web_context_set_automation_allowed(self->web_context_, TRUE);
    // Automation is enabled only when settings ask for it.
    g_signal_connect(self->web_context_, "automation-started", G_CALLBACK(on_automation_started), self.get());
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The message handler lives in a script world of its own, which only the relay shares: a
  // frame of another origin inside the page has no handler to post to.
  const std::string world(kBridgeWorldName);
  // Only the relay runs in the bridge world. The bridge, drag-region and dialog scripts run in the
  // page's own world.
  add_script(content, host_relay_script(), world.c_str());
  add_script(content, host_bridge_script());
  add_script(content, drag_region_script());
  add_script(content, dialog_script());
  std::string handler(kMessageHandlerName);
  // The handler name serves both as the registration and as the detail of the signal connected
  // next.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), world.c_str());
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_script_message), self.get());

  // is-controlled-by-automation must match the automation setting given to the context.
  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->web_context_,
                                             "user-content-manager", content, "is-controlled-by-automation",
                                             settings.automation ? TRUE : FALSE, nullptr));
  // The content manager is released before the null check, because the view holds its own
  // reference.
  g_object_unref(content);  // the view holds it
  if (self->view_ == nullptr) return err(std::string("the web view cannot be created"));
  // The view shows our page and nothing else: every navigation, new window and response is decided here.
  g_signal_connect(self->view_, "decide-policy", G_CALLBACK(on_decide_policy), self.get());
  // Returning null means no second view is ever opened. New-window requests are handled by
  // on_decide_policy instead.
  g_signal_connect(self->view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);
  // With gpu off, the view never uses hardware acceleration.
  if (!settings.gpu)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(self->view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  self->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(self->window_);
  gtk_window_set_title(window, context.product_name.c_str());
  gtk_window_set_default_size(window, kWidth, kHeight);
  GdkGeometry limits{};
  limits.min_width = kMinWidth;
  limits.min_height = kMinHeight;
  // Only the minimum size is constrained. Users may enlarge the window freely.
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->view_));
  // on_destroy clears window_ and view_ and tells the application.
  g_signal_connect(self->window_, "destroy", G_CALLBACK(on_destroy), self.get());
  // window.close() from the page, or a WebDriver session ending, closes the window.
  g_signal_connect_swapped(self->view_, "close", G_CALLBACK(gtk_widget_destroy), self->window_);

  // The system preference is read once, here, and kept as the fallback for set_theme(nullopt).
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  self->system_prefers_dark_ = dark != FALSE;

  webkit_web_view_load_uri(self->view_, std::string(kStartUrl).c_str());
  gtk_widget_show_all(self->window_);
  return self;
}

// Every reply still open is failed, so no page promise is left waiting. Each then drops the reply
// and context references taken in on_script_message.
MainWindow::~MainWindow() {
  for (auto& [id, pending] : replies_) {
    webkit_script_message_reply_return_error_message(pending.reply, "the window closed");
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.js);
  }
  if (window_ != nullptr) {
    // Handlers carrying `this` are disconnected first, so on_destroy does not run, and on_closed
    // is not called, while the object is being torn down.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  if (web_context_ != nullptr) {
    g_signal_handlers_disconnect_by_data(web_context_, this);
    g_object_unref(web_context_);
  }
}

int MainWindow::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  void* data) {
  auto* self = static_cast<MainWindow*>(data);
  // A non-object message gets an error at once and no reply id.
  if (!jsc_value_is_object(message)) {
    webkit_script_message_reply_return_error_message(reply, "a call must be an object with cmd and args");
    return TRUE;
  }
  // A missing or non-string cmd or args arrives as an empty string.
  std::string command = js_string_property(message, "cmd");
  std::string args = js_string_property(message, "args");
  // Ids start at 1 and only grow. Each pending entry holds a reference to the reply and to its JS
  // context until answer or the destructor releases them.
  uint64_t id = self->next_reply_++;
  self->replies_.emplace(id, PendingReply{webkit_script_message_reply_ref(reply),
                                          JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))});
  self->hooks_.on_call(std::move(command), std::move(args), id);
  // TRUE tells WebKit that the reply will be sent later.
  return TRUE;
}

void MainWindow::answer(uint64_t reply_id, bool ok, const std::string& text) {
  // An unknown id, or one already answered, returns here. The entry is erased before replying, so
  // a second answer for the same id finds nothing.
  auto it = replies_.find(reply_id);
  if (it == replies_.end()) return;
  PendingReply pending = it->second;
  replies_.erase(it);
  if (ok) {
    // The string is built from bytes with an explicit length, so embedded NULs survive.
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(pending.js, bytes);
    webkit_script_message_reply_return_value(pending.reply, value);
    g_object_unref(value);
    g_bytes_unref(bytes);
  } else {
    webkit_script_message_reply_return_error_message(pending.reply, text.c_str());
  }
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.js);
}

// delivery_json is placed into the script as-is and must be a valid JS expression. For example,
// callback 7 with {"a":1} runs window.__HALVEX__.runCallback(7, {"a":1});. Once the view is
// destroyed, nothing runs.
void MainWindow::run_callback(uint32_t callback_id, const std::string& delivery_json) {
  if (view_ == nullptr) return;
  std::string script = fmt::format("window.__HALVEX__.runCallback({}, {});", callback_id, delivery_json);
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

bool MainWindow::shows_local_page() const {
  // A destroyed view, or one with no URI yet, does not count as showing the local page.
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr && is_own_page(uri);
}

int MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, int type, void* data) {
  auto* self = static_cast<MainWindow*>(data);
  PageRequest request;
  const char* uri = nullptr;
  switch (static_cast<WebKitPolicyDecisionType>(type)) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      request.kind = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? PageRequestKind::navigation
                                                                            : PageRequestKind::new_window;
      uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A user click counts only when the navigation is a link click and a user gesture caused it.
      request.user_clicked_link =
          webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
          webkit_navigation_action_is_user_gesture(action);
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      request.kind = PageRequestKind::response;
      uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
      // can_show records whether WebKit can display the response's MIME type.
      request.can_show = webkit_response_policy_decision_is_mime_type_supported(response);
      break;
    }
    default:  // a kind this code does not know of is refused
      break;
  }
  std::string address = uri != nullptr ? uri : "";
  request.uri = address;
  // A decision kind not handled above leaves uri null and is refused without asking
  // decide_page_request.
  PageDecision verdict = uri != nullptr ? decide_page_request(request) : PageDecision::refuse;
  // Only show lets WebKit proceed. Every other verdict is ignored here, then either passed to the
  // browser hook or reported as a warning.
  if (verdict == PageDecision::show) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (verdict == PageDecision::open_in_browser) {
    if (self->hooks_.open_in_browser) self->hooks_.open_in_browser(address);
  } else if (self->hooks_.warn) {
    self->hooks_.warn("refused to leave the program's page for " + address);
  }
  // TRUE marks the decision as taken here, in every case.
  return TRUE;
}

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, void* data) {
  auto* self = static_cast<MainWindow*>(data);
  // The automation session is told the product name and package version.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->context_.product_name.c_str());
  const SemVer& v = self->context_.package.version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session drives the window that already exists.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer window) -> WebKitWebView* {
                     // The session reuses the existing view; after the window is destroyed, this
                     // hands back null.
                     auto* self = static_cast<MainWindow*>(window);
                     return self->view_;
                   }),
                   self);
}

void MainWindow::on_destroy(GtkWidget*, void* data) {
  auto* self = static_cast<MainWindow*>(data);
  // Clearing window_ also stops the destructor from destroying the window a second time.
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->hooks_.on_closed) self->hooks_.on_closed();
}

GtkWindow* MainWindow::gtk_window() const { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; }

void MainWindow::set_theme(std::optional<bool> dark) {
  // An explicit choice wins. Otherwise the system preference saved at creation is used, then
  // light. For example, nullopt with a dark system gives true.
  bool prefer = dark.value_or(system_prefers_dark_.value_or(false));
  GtkSettings* settings = gtk_settings_get_default();
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  // GTK reloads its whole theme on every set, even of the same value: the page asks once at
  // start-up, usually for what already holds, just when it is about to be painted first.
  if ((current != FALSE) == prefer) return;
  g_object_set(settings, "gtk-application-prefer-dark-theme", prefer ? TRUE : FALSE, nullptr);
}

void MainWindow::start_dragging() {
  if (window_ == nullptr) return;
  // The drag starts from the pointer's current screen position, with button 1 and the time of the
  // event being handled.
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, gtk_get_current_event_time());
}

bool MainWindow::is_maximized() const { return window_ != nullptr && gtk_window_is_maximized(GTK_WINDOW(window_)); }

void MainWindow::toggle_maximize() {
  if (window_ == nullptr) return;
  // Each call flips between the maximized and the normal state.
  if (is_maximized()) gtk_window_unmaximize(GTK_WINDOW(window_));
  else gtk_window_maximize(GTK_WINDOW(window_));
}

void MainWindow::minimize() {
  if (window_ != nullptr) gtk_window_iconify(GTK_WINDOW(window_));
}

void MainWindow::close() {
  // gtk_window_close asks the window to close the same way the window manager's close button does.
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
}

std::string MainWindow::title() const {
  const char* t = window_ != nullptr ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
  // Gives an empty string when there is no window or no title.
  return t != nullptr ? t : "";
}

}  // namespace halvex::shell
