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
// Type casts stay plain casts: with checks each would call into GObject for the type.
#define G_DISABLE_CAST_CHECKS
#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/session/session_store.hpp"
#include "src/base/shared_library.hpp"

namespace orvix::launcher::session {

namespace {

using namespace std::chrono_literals;

// libsecret, and GIO and GObject beneath it, are opened on first use rather than linked: their
// seven libraries and GObject's type system would otherwise load before the launcher's main
// runs. The first use is the read-ahead of the saved session, on a thread of its own. Each call
// goes through this table, whose members are named after the functions.
struct SecretLibrary {
  std::string error;  // empty once the library and every function below were found
  decltype(&::g_cancellable_cancel) g_cancellable_cancel = nullptr;
  decltype(&::g_cancellable_new) g_cancellable_new = nullptr;
  decltype(&::g_dbus_connection_call) g_dbus_connection_call = nullptr;
  decltype(&::g_dbus_connection_call_finish) g_dbus_connection_call_finish = nullptr;
  decltype(&::g_dbus_proxy_get_connection) g_dbus_proxy_get_connection = nullptr;
  decltype(&::g_error_free) g_error_free = nullptr;
  decltype(&::g_error_new_literal) g_error_new_literal = nullptr;
  decltype(&::g_hash_table_unref) g_hash_table_unref = nullptr;
  decltype(&::g_main_context_iteration) g_main_context_iteration = nullptr;
  decltype(&::g_main_context_new) g_main_context_new = nullptr;
  decltype(&::g_main_context_pop_thread_default) g_main_context_pop_thread_default = nullptr;
  decltype(&::g_main_context_push_thread_default) g_main_context_push_thread_default = nullptr;
  decltype(&::g_main_context_unref) g_main_context_unref = nullptr;
  decltype(&::g_object_ref) g_object_ref = nullptr;
  decltype(&::g_object_unref) g_object_unref = nullptr;
  decltype(&::g_source_attach) g_source_attach = nullptr;
  decltype(&::g_source_destroy) g_source_destroy = nullptr;
  decltype(&::g_source_set_callback) g_source_set_callback = nullptr;
  decltype(&::g_source_unref) g_source_unref = nullptr;
  decltype(&::g_timeout_source_new) g_timeout_source_new = nullptr;
  decltype(&::g_variant_get) g_variant_get = nullptr;
  decltype(&::g_variant_get_boolean) g_variant_get_boolean = nullptr;
  decltype(&::g_variant_is_of_type) g_variant_is_of_type = nullptr;
  decltype(&::g_variant_new) g_variant_new = nullptr;
  decltype(&::g_variant_unref) g_variant_unref = nullptr;
  decltype(&::secret_attributes_build) secret_attributes_build = nullptr;
  decltype(&::secret_service_clear) secret_service_clear = nullptr;
  decltype(&::secret_service_clear_finish) secret_service_clear_finish = nullptr;
  decltype(&::secret_service_get) secret_service_get = nullptr;
  decltype(&::secret_service_get_finish) secret_service_get_finish = nullptr;
  decltype(&::secret_service_lookup) secret_service_lookup = nullptr;
  decltype(&::secret_service_lookup_finish) secret_service_lookup_finish = nullptr;
  decltype(&::secret_service_store) secret_service_store = nullptr;
  decltype(&::secret_service_store_finish) secret_service_store_finish = nullptr;
  decltype(&::secret_value_get) secret_value_get = nullptr;
  decltype(&::secret_value_new) secret_value_new = nullptr;
  decltype(&::secret_value_unref) secret_value_unref = nullptr;
  decltype(&::g_io_error_quark) g_io_error_quark = nullptr;
};

const SecretLibrary& lib() {
  static const SecretLibrary loaded = [] {
    SecretLibrary l;
    base::SharedLibrary library("libsecret-1.so.0");
    library.bind(l.g_cancellable_cancel, "g_cancellable_cancel");
    library.bind(l.g_cancellable_new, "g_cancellable_new");
    library.bind(l.g_dbus_connection_call, "g_dbus_connection_call");
    library.bind(l.g_dbus_connection_call_finish, "g_dbus_connection_call_finish");
    library.bind(l.g_dbus_proxy_get_connection, "g_dbus_proxy_get_connection");
    library.bind(l.g_error_free, "g_error_free");
    library.bind(l.g_error_new_literal, "g_error_new_literal");
    library.bind(l.g_hash_table_unref, "g_hash_table_unref");
    library.bind(l.g_main_context_iteration, "g_main_context_iteration");
    library.bind(l.g_main_context_new, "g_main_context_new");
    library.bind(l.g_main_context_pop_thread_default, "g_main_context_pop_thread_default");
    library.bind(l.g_main_context_push_thread_default, "g_main_context_push_thread_default");
    library.bind(l.g_main_context_unref, "g_main_context_unref");
    library.bind(l.g_object_ref, "g_object_ref");
    library.bind(l.g_object_unref, "g_object_unref");
    library.bind(l.g_source_attach, "g_source_attach");
    library.bind(l.g_source_destroy, "g_source_destroy");
    library.bind(l.g_source_set_callback, "g_source_set_callback");
    library.bind(l.g_source_unref, "g_source_unref");
    library.bind(l.g_timeout_source_new, "g_timeout_source_new");
    library.bind(l.g_variant_get, "g_variant_get");
    library.bind(l.g_variant_get_boolean, "g_variant_get_boolean");
    library.bind(l.g_variant_is_of_type, "g_variant_is_of_type");
    library.bind(l.g_variant_new, "g_variant_new");
    library.bind(l.g_variant_unref, "g_variant_unref");
    library.bind(l.secret_attributes_build, "secret_attributes_build");
    library.bind(l.secret_service_clear, "secret_service_clear");
    library.bind(l.secret_service_clear_finish, "secret_service_clear_finish");
    library.bind(l.secret_service_get, "secret_service_get");
    library.bind(l.secret_service_get_finish, "secret_service_get_finish");
    library.bind(l.secret_service_lookup, "secret_service_lookup");
    library.bind(l.secret_service_lookup_finish, "secret_service_lookup_finish");
    library.bind(l.secret_service_store, "secret_service_store");
    library.bind(l.secret_service_store_finish, "secret_service_store_finish");
    library.bind(l.secret_value_get, "secret_value_get");
    library.bind(l.secret_value_new, "secret_value_new");
    library.bind(l.secret_value_unref, "secret_value_unref");
    library.bind(l.g_io_error_quark, "g_io_error_quark");
    l.error = library.error();
    return l;
  }();
  return loaded;
}

const GVariantType* variant_type(const char* text) { return reinterpret_cast<const GVariantType*>(text); }

/// The budget of one store operation, whatever the service does, and after cancelling, how long
/// to wait for the cancelled operation to report back.
KeyringLimits g_limits;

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
      if (l->result != nullptr) lib().g_object_unref(l->result);
      delete l;
    }
  }
  static void on_ready(GObject*, GAsyncResult* result, gpointer data) {
    auto* l = static_cast<Landing*>(data);
    l->result = G_ASYNC_RESULT((lib().g_object_ref)(result));
    release(l);
  }
};

// Operations given up on after their grace period, each with the private context that its task
// still holds. Each is run on, without waiting, whenever a call starts or ends, and freed with
// its context once it has reported: leaving them would keep the context, its wake-up descriptor
// and the task for the rest of the run.
struct Abandoned {
  GMainContext* context;
  Landing* landing;
};

std::mutex g_abandoned_mutex;
std::vector<Abandoned> g_abandoned;

void finish_abandoned() {
  std::lock_guard lock(g_abandoned_mutex);
  std::erase_if(g_abandoned, [](const Abandoned& a) {
    // As its own thread's default, so that what the operation starts on its way out lands there too.
    lib().g_main_context_push_thread_default(a.context);
    while (lib().g_main_context_iteration(a.context, FALSE)) {
    }
    lib().g_main_context_pop_thread_default(a.context);
    if (a.landing->refs == 2) return false;
    Landing::release(a.landing);
    lib().g_main_context_unref(a.context);
    return true;
  });
}

std::string take_message(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) lib().g_error_free(error);
  return text;
}

// A private main context, a cancellable and the deadline that fires it, for one call.
class Call {
 public:
  Call() : context_(lib().g_main_context_new()), cancellable_(lib().g_cancellable_new()) {
    finish_abandoned();
    lib().g_main_context_push_thread_default(context_);
    deadline_ = add_timer(g_limits.deadline, &Call::on_deadline);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() {
    for (GSource* s : {deadline_, grace_}) {
      if (s != nullptr) {
        lib().g_source_destroy(s);
        lib().g_source_unref(s);
      }
    }
    if (service_ != nullptr) lib().g_object_unref(service_);
    lib().g_main_context_pop_thread_default(context_);
    lib().g_object_unref(cancellable_);
    if (abandoned_ != nullptr) {
      std::lock_guard lock(g_abandoned_mutex);
      g_abandoned.push_back({context_, abandoned_});
    } else {
      lib().g_main_context_unref(context_);
    }
    finish_abandoned();
  }

  [[nodiscard]] GCancellable* cancellable() const { return cancellable_; }
  [[nodiscard]] bool timed_out() const { return timed_out_; }

  /// Starts an operation through `start(callback, data)` and runs the context until it reports
  /// or the deadline and its grace period have passed. The result is owned by the caller, or
  /// null when we gave up on the operation; the call then ends without starting another, and
  /// the operation is left to finish on its own (`finish_abandoned`).
  template <class Start>
  GAsyncResult* await(Start start) {
    auto* landing = new Landing;
    start(&Landing::on_ready, landing);
    while (landing->refs == 2 && !gave_up_) lib().g_main_context_iteration(context_, TRUE);
    if (landing->refs == 2) {
      abandoned_ = landing;
      return nullptr;
    }
    GAsyncResult* result = nullptr;
    std::swap(result, landing->result);
    Landing::release(landing);
    return result;
  }

  /// Connects to the service and checks that its default collection exists and is unlocked.
  KeyringReply open() {
    GAsyncResult* r = await([&](GAsyncReadyCallback cb, gpointer data) {
      lib().secret_service_get(SECRET_SERVICE_NONE, cancellable_, cb, data);
    });
    if (r == nullptr) return gave_up_reply();
    GError* error = nullptr;
    service_ = lib().secret_service_get_finish(r, &error);
    lib().g_object_unref(r);
    if (service_ == nullptr) return {KeyringStatus::unavailable, error_text(error), {}};

    GVariant* alias = dbus_call(k_service_path, k_service_interface, "ReadAlias", lib().g_variant_new("(s)", "default"),
                                variant_type("(o)"), &error);
    if (alias == nullptr) return {KeyringStatus::unavailable, error_text(error), {}};
    const char* path = nullptr;
    lib().g_variant_get(alias, "(&o)", &path);
    std::string collection = path;
    lib().g_variant_unref(alias);
    if (collection == "/") return {KeyringStatus::unavailable, "no default collection", {}};

    GVariant* locked = dbus_call(collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                 lib().g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                                 variant_type("(v)"), &error);
    if (locked == nullptr) return {KeyringStatus::unavailable, error_text(error), {}};
    GVariant* inner = nullptr;
    lib().g_variant_get(locked, "(v)", &inner);
    bool is_locked = lib().g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN) && lib().g_variant_get_boolean(inner);
    lib().g_variant_unref(inner);
    lib().g_variant_unref(locked);
    if (is_locked) return {KeyringStatus::locked, "the default collection is locked", {}};
    return {KeyringStatus::ok, {}, {}};
  }

  [[nodiscard]] SecretService* service() const { return service_; }

  /// The reply for an operation that did not finish in time, or a finished one's error.
  KeyringReply gave_up_reply() const { return {KeyringStatus::unavailable, "no answer before the deadline", {}}; }
  std::string error_text(GError* error) const {
    if (timed_out_) {
      if (error != nullptr) lib().g_error_free(error);
      return "no answer before the deadline";
    }
    return take_message(error);
  }

 private:
  GVariant* dbus_call(const char* path, const char* interface, const char* method, GVariant* args,
                      const GVariantType* reply_type, GError** error) {
    GDBusConnection* bus = lib().g_dbus_proxy_get_connection(G_DBUS_PROXY(service_));
    GAsyncResult* r = await([&](GAsyncReadyCallback cb, gpointer data) {
      lib().g_dbus_connection_call(bus, k_bus_name, path, interface, method, args, reply_type,
                                   G_DBUS_CALL_FLAGS_NONE, static_cast<int>(g_limits.deadline.count()),
                                   cancellable_, cb, data);
    });
    if (r == nullptr) {
      *error = lib().g_error_new_literal(lib().g_io_error_quark(), G_IO_ERROR_TIMED_OUT, "no answer before the deadline");
      return nullptr;
    }
    GVariant* reply = lib().g_dbus_connection_call_finish(bus, r, error);
    lib().g_object_unref(r);
    return reply;
  }

  GSource* add_timer(std::chrono::milliseconds after, gboolean (*fn)(gpointer)) {
    GSource* s = lib().g_timeout_source_new(static_cast<guint>(after.count()));
    lib().g_source_set_callback(s, fn, this, nullptr);
    lib().g_source_attach(s, context_);
    return s;
  }

  static gboolean on_deadline(gpointer data) {
    auto* self = static_cast<Call*>(data);
    self->timed_out_ = true;
    lib().g_cancellable_cancel(self->cancellable_);
    self->grace_ = self->add_timer(g_limits.grace, &Call::on_grace);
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
  // The landing of an operation given up on, which still holds it.
  Landing* abandoned_ = nullptr;
  bool timed_out_ = false;
  bool gave_up_ = false;
};

GHashTable* attributes_for(const std::string& game) { return lib().secret_attributes_build(&k_schema, "game", game.c_str(), nullptr); }

/// Why no Secret Service can answer before anything is asked, or nothing. A session bus
/// disabled by its address ("disabled:", as GLib spells it) has no service on it: libsecret and
/// the libraries beneath it are then not even loaded.
std::optional<KeyringReply> unreachable() {
  if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); bus && std::string_view(bus) == "disabled:")
    return KeyringReply{KeyringStatus::unavailable, "the session bus is disabled", {}};
  if (!lib().error.empty()) return KeyringReply{KeyringStatus::unavailable, lib().error, {}};
  return std::nullopt;
}

class LibsecretKeyring final : public SessionKeyring {
 public:
  KeyringReply store(std::string_view game_id, std::string_view secret) override {
    if (auto why = unreachable()) return *why;
    Call call;
    KeyringReply opened = call.open();
    if (opened.status != KeyringStatus::ok) return opened;
    std::string game(game_id);
    std::string label = "Orvix launcher session (" + game + ")";
    GHashTable* attributes = attributes_for(game);
    // libsecret copies the text into its own non-pageable memory, which it wipes.
    SecretValue* value = lib().secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/json");
    GAsyncResult* r = call.await([&](GAsyncReadyCallback cb, gpointer data) {
      lib().secret_service_store(call.service(), &k_schema, attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                           call.cancellable(), cb, data);
    });
    lib().secret_value_unref(value);
    lib().g_hash_table_unref(attributes);
    if (r == nullptr) return call.gave_up_reply();
    GError* error = nullptr;
    gboolean stored = lib().secret_service_store_finish(call.service(), r, &error);
    lib().g_object_unref(r);
    if (!stored) {
      return {call.timed_out() ? KeyringStatus::unavailable : KeyringStatus::failed, call.error_text(error), {}};
    }
    return {KeyringStatus::ok, {}, {}};
  }

  KeyringReply lookup(std::string_view game_id) override {
    if (auto why = unreachable()) return *why;
    Call call;
    KeyringReply opened = call.open();
    if (opened.status != KeyringStatus::ok) return opened;
    GHashTable* attributes = attributes_for(std::string(game_id));
    GAsyncResult* r = call.await([&](GAsyncReadyCallback cb, gpointer data) {
      lib().secret_service_lookup(call.service(), &k_schema, attributes, call.cancellable(), cb, data);
    });
    lib().g_hash_table_unref(attributes);
    if (r == nullptr) return call.gave_up_reply();
    GError* error = nullptr;
    SecretValue* value = lib().secret_service_lookup_finish(call.service(), r, &error);
    lib().g_object_unref(r);
    if (value == nullptr) {
      if (error == nullptr) return {KeyringStatus::not_found, "no entry", {}};
      return {call.timed_out() ? KeyringStatus::unavailable : KeyringStatus::failed, call.error_text(error), {}};
    }
    gsize length = 0;
    const gchar* bytes = lib().secret_value_get(value, &length);
    KeyringReply reply{KeyringStatus::ok, {}, orvix::SecretString(std::string_view(bytes, length))};
    lib().secret_value_unref(value);
    return reply;
  }

  KeyringReply remove(std::string_view game_id) override {
    if (auto why = unreachable()) return *why;
    Call call;
    KeyringReply opened = call.open();
    if (opened.status != KeyringStatus::ok) return opened;
    GHashTable* attributes = attributes_for(std::string(game_id));
    GAsyncResult* r = call.await([&](GAsyncReadyCallback cb, gpointer data) {
      lib().secret_service_clear(call.service(), &k_schema, attributes, call.cancellable(), cb, data);
    });
    lib().g_hash_table_unref(attributes);
    if (r == nullptr) return call.gave_up_reply();
    GError* error = nullptr;
    lib().secret_service_clear_finish(call.service(), r, &error);
    lib().g_object_unref(r);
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

void override_keyring_limits_for_testing(const KeyringLimits& limits) { g_limits = limits; }

}  // namespace orvix::launcher::session
