/*
 * Shows desktop notifications through a library opened at run time, so the program starts without
 * it. Show calls Load, which on its first run opens the library, looks up the functions and
 * initialises it; only a fully working Library reaches library_. Failures on either path go
 * through Unavailable, and Show answers false.
 */
#include "platform/local/LibnotifyNotifier.h"

#include <dlfcn.h>
#include <libnotify/notify.h>

#include <spdlog/spdlog.h>

namespace platform {

struct LibnotifyNotifier::Library {
    void* handle = nullptr;
    decltype(&notify_init) init = nullptr;
    decltype(&notify_uninit) uninit = nullptr;
    decltype(&notify_notification_new) create = nullptr;
    decltype(&notify_notification_show) show = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) freeError = nullptr;
    bool initialised = false;

    ~Library() {
        // Uninit runs only after a successful init, and before dlclose, because its code lives in
        // the library being closed.
        if (initialised && uninit != nullptr) uninit();
        if (handle != nullptr) dlclose(handle);
    }
};

LibnotifyNotifier::LibnotifyNotifier(std::string appName) : appName_(std::move(appName)) {}

// Defaulted here, where Library is complete; unique_ptr cannot delete the type that the header
// only declares.
LibnotifyNotifier::~LibnotifyNotifier() = default;

void LibnotifyNotifier::Unavailable(const std::string& why) {
    if (reported_) return;
    reported_ = true;
    spdlog::warn("Desktop notifications unavailable ({}); reminders are shown in the game", why);
}

bool LibnotifyNotifier::Load() {
    // The first attempt is final for this object: after a failure, later calls return false
    // without another dlopen.
    if (tried_) return library_ != nullptr;
    tried_ = true;
    auto lib = std::make_unique<Library>();
    // RTLD_NOW resolves the library's symbols here, so an unusable one fails at this call and not
    // in the middle of a notification.
    lib->handle = dlopen("libnotify.so.4", RTLD_NOW | RTLD_LOCAL);
    if (lib->handle == nullptr) {
        Unavailable("libnotify.so.4 not found");
        return false;
    }
    // Symbols of libnotify and of the GLib libraries it depends on.
    auto find = [&](auto& target, const char* name) {
        target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(dlsym(lib->handle, name));
        return target != nullptr;
    };
    if (!find(lib->init, "notify_init") || !find(lib->uninit, "notify_uninit") ||
        !find(lib->create, "notify_notification_new") || !find(lib->show, "notify_notification_show") ||
        !find(lib->unref, "g_object_unref") || !find(lib->freeError, "g_error_free")) {
        Unavailable("libnotify.so.4 lacks a function");
        return false;
    }
    if (lib->init(appName_.c_str()) == FALSE) {
        Unavailable("notify_init failed");
        return false;
    }
    lib->initialised = true;
    library_ = std::move(lib);
    return true;
}

bool LibnotifyNotifier::Show(std::string_view title, std::string_view text) {
    if (!Load()) return false;
    // The C functions need null-terminated text, which a string_view does not promise.
    const std::string summary(title);
    const std::string body(text);
    NotifyNotification* n = library_->create(summary.c_str(), body.c_str(), nullptr);
    if (n == nullptr) {
        Unavailable("no notification could be made");
        return false;
    }
    GError* error = nullptr;
    const bool shown = library_->show(n, &error) != FALSE;
    if (!shown) {
        Unavailable(error != nullptr && error->message != nullptr ? error->message : "no notification service");
    }
    // Freed only after Unavailable has used the message. A failed show still drops the
    // notification's reference below.
    if (error != nullptr) library_->freeError(error);
    library_->unref(n);
    return shown;
}

}  // namespace platform
