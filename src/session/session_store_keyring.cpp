// The session store's secret-store backend: the freedesktop Secret Service through libsecret.
//
// The entry of a game: schema "org.orvix.launcher.Session" with the one attribute "game" (the
// game identifier), label "Orvix launcher session (<game>)", and as secret the session's compact
// JSON object (the same text as the fallback file), content type "application/json".
//
// Every call runs the asynchronous libsecret and GDBus operations on a private main context of
// the calling thread, all sharing one GCancellable that a timer cancels at the deadline: the
// synchronous calls would wait 25 s for a silent service and forever for an open prompt. The
// default collection's "Locked" property is read before anything that could prompt; a locked or
// missing default collection counts as no secret store, and we never unlock.
#include <libsecret/secret.h>

#include <chrono>
#include <string>

#include "src/session/session_store.hpp"

namespace orvix::launcher::session {

namespace {

using namespace std::chrono_literals;

/// The budget of one store operation, whatever the service does.
constexpr auto k_deadline = 2000ms;
/// After cancelling, how long to wait for the cancelled operation to report back.
constexpr auto k_grace = 250ms;

constexpr const char* k_bus_name = "org.freedesktop.secrets";
constexpr const char* k_service_path = "/org/freedesktop/secrets";
constexpr const char* k_service_interface = "org.freedesktop.Secret.Service";

const SecretSchema k_schema = {
    "org.orvix.launcher.Session",
    SECRET_SCHEMA_NONE,
    {
        {"game", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// One asynchronous operation's landing place. Shared by the caller and the callback, because a
// caller that gives up must not leave the callback a dangling pointer.
struct Landing {
  int refs = 2;
  GAsyncResult* result = nullptr;
  static void release(Landing* l) {
    if (--l->refs == 0) {
      if (l->result != nullptr) g_object_unref(l->result);
      delete l;
    }
  }
  static void on_ready(GObject*, GAsyncResult* result, gpointer data) {
    auto* l = static_cast<Landing*>(data);
    l->result = G_ASYNC_RESULT(g_object_ref(result));
    release(l);
  }
};

std::string take_message(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// A private main context, a cancellable and the deadline that fires it, for one call.
class Call {
 public:
  Call() : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_);
    deadline_ = add_timer(k_deadline, &Call::on_deadline);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() {
    for (GSource* s : {deadline_, grace_}) {
      if (s != nullptr) {
        g_source_destroy(s);
        g_source_unref(s);
      }
    }
    if (service_ != nullptr) g_object_unref(service_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    g_object_unref(cancellable_);
  }

  [[nodiscard]] GCancellable* cancellable() const { return cancellable_; }
  [[nodiscard]] bool timed_out() const { return timed_out_; }

  /// Starts an operation through `start(callback, data)` and runs the context until it reports
  /// or the deadline and its grace period have passed. The result is owned by the caller, or
  /// null when we gave up on the operation.
  template <class Start>
  GAsyncResult* await(Start start) {
    auto* landing = new Landing;
    start(&Landing::on_ready, landing);
    while (landing->refs == 2 && !gave_up_) g_main_context_iteration(context_, TRUE);
    GAsyncResult* result = nullptr;
    if (landing->refs == 1) std::swap(result, landing->result);
    Landing::release(landing);
    return result;
  }

  /// Connects to the service and checks that its default collection exists and is unlocked.
  KeyringReply open() {
    GAsyncResult* r = await([&](GAsyncReadyCallback cb, gpointer data) {
      secret_service_get(SECRET_SERVICE_NONE, cancellable_, cb, data);
    });
    if (r == nullptr) return gave_up_reply();
    GError* error = nullptr;
    service_ = secret_service_get_finish(r, &error);
    g_object_unref(r);
    if (service_ == nullptr) return {KeyringStatus::unavailable, error_text(error), {}};

    GVariant* alias = dbus_call(k_service_path, k_service_interface, "ReadAlias", g_variant_new("(s)", "default"),
                                G_VARIANT_TYPE("(o)"), &error);
    if (alias == nullptr) return {KeyringStatus::unavailable, error_text(error), {}};
    const char* path = nullptr;
    g_variant_get(alias, "(&o)", &path);
    std::string collection = path;
    g_variant_unref(alias);
    if (collection == "/") return {KeyringStatus::unavailable, "no default collection", {}};

    GVariant* locked = dbus_call(collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                 g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                                 G_VARIANT_TYPE("(v)"), &error);
    if (locked == nullptr) return {KeyringStatus::unavailable, error_text(error), {}};
    GVariant* inner = nullptr;
    g_variant_get(locked, "(v)", &inner);
    bool is_locked = g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(inner);
    g_variant_unref(inner);
    g_variant_unref(locked);
    if (is_locked) return {KeyringStatus::locked, "the default collection is locked", {}};
    return {KeyringStatus::ok, {}, {}};
  }

  [[nodiscard]] SecretService* service() const { return service_; }

  /// The reply for an operation that did not finish in time, or a finished one's error.
  KeyringReply gave_up_reply() const { return {KeyringStatus::unavailable, "no answer before the deadline", {}}; }
  std::string error_text(GError* error) const {
    if (timed_out_) {
      if (error != nullptr) g_error_free(error);
      return "no answer before the deadline";
    }
    return take_message(error);
  }

 private:
  GVariant* dbus_call(const char* path, const char* interface, const char* method, GVariant* args,
                      const GVariantType* reply_type, GError** error) {
    GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service_));
    GAsyncResult* r = await([&](GAsyncReadyCallback cb, gpointer data) {
      g_dbus_connection_call(bus, k_bus_name, path, interface, method, args, reply_type, G_DBUS_CALL_FLAGS_NONE,
                             static_cast<int>(k_deadline.count()), cancellable_, cb, data);
    });
    if (r == nullptr) {
      *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "no answer before the deadline");
      return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_finish(bus, r, error);
    g_object_unref(r);
    return reply;
  }

  GSource* add_timer(std::chrono::milliseconds after, gboolean (*fn)(gpointer)) {
    GSource* s = g_timeout_source_new(static_cast<guint>(after.count()));
    g_source_set_callback(s, fn, this, nullptr);
    g_source_attach(s, context_);
    return s;
  }

  static gboolean on_deadline(gpointer data) {
    auto* self = static_cast<Call*>(data);
    self->timed_out_ = true;
    g_cancellable_cancel(self->cancellable_);
    self->grace_ = self->add_timer(k_grace, &Call::on_grace);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_grace(gpointer data) {
    static_cast<Call*>(data)->gave_up_ = true;
    return G_SOURCE_REMOVE;
  }

  GMainContext* context_;
  GCancellable* cancellable_;
  GSource* deadline_ = nullptr;
  GSource* grace_ = nullptr;
  SecretService* service_ = nullptr;
  bool timed_out_ = false;
  bool gave_up_ = false;
};

GHashTable* attributes_for(const std::string& game) { return secret_attributes_build(&k_schema, "game", game.c_str(), nullptr); }

class LibsecretKeyring final : public SessionKeyring {
 public:
  KeyringReply store(std::string_view game_id, std::string_view secret) override {
    Call call;
    KeyringReply opened = call.open();
    if (opened.status != KeyringStatus::ok) return opened;
    std::string game(game_id);
    std::string label = "Orvix launcher session (" + game + ")";
    GHashTable* attributes = attributes_for(game);
    // libsecret copies the text into its own non-pageable memory, which it wipes.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/json");
    GAsyncResult* r = call.await([&](GAsyncReadyCallback cb, gpointer data) {
      secret_service_store(call.service(), &k_schema, attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                           call.cancellable(), cb, data);
    });
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (r == nullptr) return call.gave_up_reply();
    GError* error = nullptr;
    gboolean stored = secret_service_store_finish(call.service(), r, &error);
    g_object_unref(r);
    if (!stored) {
      return {call.timed_out() ? KeyringStatus::unavailable : KeyringStatus::failed, call.error_text(error), {}};
    }
    return {KeyringStatus::ok, {}, {}};
  }

  KeyringReply lookup(std::string_view game_id) override {
    Call call;
    KeyringReply opened = call.open();
    if (opened.status != KeyringStatus::ok) return opened;
    GHashTable* attributes = attributes_for(std::string(game_id));
    GAsyncResult* r = call.await([&](GAsyncReadyCallback cb, gpointer data) {
      secret_service_lookup(call.service(), &k_schema, attributes, call.cancellable(), cb, data);
    });
    g_hash_table_unref(attributes);
    if (r == nullptr) return call.gave_up_reply();
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_finish(call.service(), r, &error);
    g_object_unref(r);
    if (value == nullptr) {
      if (error == nullptr) return {KeyringStatus::not_found, "no entry", {}};
      return {call.timed_out() ? KeyringStatus::unavailable : KeyringStatus::failed, call.error_text(error), {}};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    KeyringReply reply{KeyringStatus::ok, {}, orvix::SecretString(std::string_view(bytes, length))};
    secret_value_unref(value);
    return reply;
  }

  KeyringReply remove(std::string_view game_id) override {
    Call call;
    KeyringReply opened = call.open();
    if (opened.status != KeyringStatus::ok) return opened;
    GHashTable* attributes = attributes_for(std::string(game_id));
    GAsyncResult* r = call.await([&](GAsyncReadyCallback cb, gpointer data) {
      secret_service_clear(call.service(), &k_schema, attributes, call.cancellable(), cb, data);
    });
    g_hash_table_unref(attributes);
    if (r == nullptr) return call.gave_up_reply();
    GError* error = nullptr;
    secret_service_clear_finish(call.service(), r, &error);
    g_object_unref(r);
    // A clear that found nothing to delete reports false without an error.
    if (error != nullptr) {
      return {call.timed_out() ? KeyringStatus::unavailable : KeyringStatus::failed, call.error_text(error), {}};
    }
    return {KeyringStatus::ok, {}, {}};
  }
};

}  // namespace

SessionKeyring& default_session_keyring() {
  static LibsecretKeyring keyring;
  return keyring;
}

}  // namespace orvix::launcher::session
