/*
 * Runs HTTP requests on one background thread and hands each result to the main-thread queue.
 * Submit puts a Transfer into a locked inbox and wakes the worker; Run takes the inbox, Start
 * attaches each transfer to the curl multi handle, and Finish turns libcurl's verdict into an
 * HttpResult. Every outcome, failures and shutdown included, leaves through Deliver, which posts
 * the callback and lowers the in-flight count. Stop must join the thread before the multi handle
 * is cleaned up.
 */
#include "platform/http/CurlHttpClient.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

// libcurl's global state is set up once per process and never torn down: other
// clients may exist at any time, and the process exit cleans up anyway.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}


// One request from acceptance to callback. Owns its easy handle and form data.
struct Transfer {
    HttpFormPost request;  // a GET uses only the url
    bool isGet = false;
    HttpCallback callback;
    // Null until Prepare runs on the worker thread; a request aborted before that never gets one.
    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    // Has to live as long as the transfer, since CURLOPT_POSTFIELDS keeps the pointer without
    // copying the text.
    std::string postFields;
    std::string body;
    std::size_t maxBodyBytes = 0;
    // Lets Finish tell a size abort from other libcurl errors, whose text would not mention the
    // cap.
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    Transfer(HttpFormPost r, HttpCallback c) : request(std::move(r)), callback(std::move(c)) {}
    ~Transfer() {
        if (mime != nullptr) {
            curl_mime_free(mime);
        }
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
};

// Keeps the body up to the cap; past it returns 0, which makes libcurl abort the
// transfer (a server streaming for ever must not grow the client without bound).
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // The chunk that would cross the cap is dropped whole. With a cap of 100 and 90 bytes held, a
    // chunk of 10 is kept, but one of 11 ends the transfer.
    if (t->body.size() + bytes > t->maxBodyBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, bytes);
    return bytes;
}

std::string Escape(CURL* easy, const std::string& text) {
    // For empty text the length is 0, which makes libcurl use strlen; data() is NUL-terminated, so
    // the result is an empty string.
    char* escaped = curl_easy_escape(easy, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) {
        return {};
    }
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

// Sets up the easy handle of `t`; false when libcurl refuses (then nothing is sent).
bool Prepare(Transfer& t, long timeoutMs, long connectTimeoutMs) {
    t.easy = curl_easy_init();
    if (t.easy == nullptr) {
        return false;
    }
    CURL* e = t.easy;
    // Each later option is set only while ok holds, so the first refusal decides the result. The
    // handle is then freed by the Transfer destructor.
    bool ok = curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str()) == CURLE_OK;
    // Required when several threads use libcurl: no signals for DNS time-outs.
    ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &AppendBody) == CURLE_OK;
    // libcurl keeps this raw address, so a Transfer must not move in memory. Holding it by
    // unique_ptr ensures that, even when the map rehashes.
    ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_PRIVATE, &t) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs) == CURLE_OK;
    if (t.isGet) {
        ok = ok && curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    } else if (t.request.kind == FormKind::UrlEncoded) {
        // Field q with value "a b" becomes q=a%20b, so 7 bytes are sent.
        t.postFields = Escape(e, t.request.fieldName) + "=" + Escape(e, t.request.fieldValue);
        ok = ok && curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(t.postFields.size())) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.postFields.c_str()) == CURLE_OK;
    } else {
        t.mime = curl_mime_init(e);
        curl_mimepart* part = t.mime != nullptr ? curl_mime_addpart(t.mime) : nullptr;
        ok = ok && part != nullptr;
        ok = ok && curl_mime_name(part, t.request.fieldName.c_str()) == CURLE_OK;
        ok = ok && curl_mime_data(part, t.request.fieldValue.data(), t.request.fieldValue.size()) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime) == CURLE_OK;
    }
    return ok;
}

}  // namespace

// Shared between threads by a simple split: callers touch the inbox and the stopping flag under
// the mutex, and the atomic count. Easy handles and the running map belong to the worker thread,
// which takes over each Transfer when it empties the inbox.
struct CurlHttpClient::Worker {
    platform::MainThreadQueue& queue;
    Options options;
    CURLM* multi = nullptr;

    mutable std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;  // guarded by mutex
    bool stopping = false;                           // guarded by mutex
    std::atomic<std::size_t> inFlight{0};

    // Touched by the worker thread only.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;

    std::thread thread;

    Worker(platform::MainThreadQueue& q, Options o) : queue(q), options(o) {
        // libcurl reads a total time-out of 0 as no limit, so values of 0 or less are replaced
        // before use.
        if (options.timeoutMs <= 0) options.timeoutMs = kDefaultTimeoutMs;
        if (options.connectTimeoutMs <= 0) options.connectTimeoutMs = kDefaultConnectTimeoutMs;
        if (options.maxBodyBytes == 0) options.maxBodyBytes = kDefaultMaxBodyBytes;
        InitCurlOnce();
        multi = curl_multi_init();
        if (multi != nullptr) {
            // Started last, because the new thread uses the options and the multi handle.
            thread = std::thread([this] { Run(); });
        } else {
            // Without a multi handle there is no thread, so Submit fails each request at once
            // instead of queueing it for nobody.
            stopping = true;
        }
    }

    ~Worker() {
        // Joins the worker first, so that nothing is using the multi handle when it is cleaned up.
        Stop();
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Deliver(Transfer& t, HttpResult result) {
        auto callback = std::move(t.callback);
        // The posted function owns the callback and the result and refers to neither the transfer
        // nor this worker, so it can run after both are gone.
        queue.Post([callback = std::move(callback), result = std::move(result)]() mutable {
            if (callback) {
                callback(std::move(result));
            }
        });
        // Lowered after the post, so a count of zero means the results of all counted requests are
        // already in the queue.
        inFlight.fetch_sub(1);
    }

    void Fail(Transfer& t, std::string why) {
        HttpResult result;
        result.error = std::move(why);
        Deliver(t, std::move(result));
    }

    void Submit(HttpFormPost request, HttpCallback callback, bool isGet = false) {
        auto t = std::make_unique<Transfer>(std::move(request), std::move(callback));
        t->isGet = isGet;
        // Raised before the worker can see the request; otherwise a quick Deliver could lower the
        // unsigned count below zero and wrap it.
        inFlight.fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!stopping) {
                incoming.push_back(std::move(t));
            }
        }
        // Still set only if the push was skipped, as moving into the inbox leaves t null. Failing
        // it here keeps the Post to the queue outside the lock.
        if (t) {
            Fail(*t, "aborted: the HTTP client is shut down");
            return;
        }
        // A wake-up sent while the worker is not polling is remembered, so its next poll returns
        // at once and the request is not left waiting.
        curl_multi_wakeup(multi);
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping && !thread.joinable()) {
                return;
            }
            stopping = true;
        }
        if (multi != nullptr) {
            curl_multi_wakeup(multi);
        }
        if (thread.joinable()) {
            // Joined without holding the mutex, because Run needs it to see the stopping flag.
            thread.join();
        }
    }

    void Start(std::unique_ptr<Transfer> t) {
        t->maxBodyBytes = options.maxBodyBytes;
        if (!Prepare(*t, options.timeoutMs, options.connectTimeoutMs)) {
            Fail(*t, "libcurl refused the request");
            return;
        }
        if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
            Fail(*t, "libcurl refused the transfer");
            return;
        }
        // Copied out first, since t gives up ownership in the emplace call.
        CURL* key = t->easy;
        running.emplace(key, std::move(t));
    }

    void Finish(CURL* easy, CURLcode code) {
        auto it = running.find(easy);
        if (it == running.end()) {
            return;
        }
        // Taken out of the map but kept alive to the end of this method: the handle must be
        // detached before it is freed, and the error text and url are still read below.
        std::unique_ptr<Transfer> t = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(multi, easy);
        HttpResult result;
        // OK means the exchange completed, whatever the server said: a 404 arrives here with its
        // status and body, and no error text.
        if (code == CURLE_OK) {
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
            if (result.status == 0) {
                result.error = "no HTTP status received";
            }
            result.body = std::move(t->body);
        } else if (t->tooLarge) {
            result.error = "answer larger than " + std::to_string(t->maxBodyBytes) + " bytes: aborted";
        } else {
            // The buffer holds libcurl's detailed message when there is one; the generic text for
            // the code is the fallback.
            result.error = t->errorText[0] != '\0' ? std::string(t->errorText) : curl_easy_strerror(code);
        }
        if (!result.Finished()) {
            spdlog::warn("http: {} {} failed: {}", t->isGet ? "GET" : "POST", t->request.url, result.error);
        }
        Deliver(*t, std::move(result));
    }

    void Run() {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> batch;
            bool stop = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Swapping empties the inbox in one short step, so callers are not blocked while
                // libcurl works.
                batch.swap(incoming);
                stop = stopping;
            }
            if (stop) {
                // These were never started and have no easy handle, so there is nothing to detach.
                for (auto& t : batch) {
                    Fail(*t, "aborted: the HTTP client is shut down");
                }
                for (auto& [easy, t] : running) {
                    // Detached before running.clear() destroys the transfers, since an easy handle
                    // must leave the multi handle before its cleanup.
                    curl_multi_remove_handle(multi, easy);
                    Fail(*t, "aborted: the HTTP client is shut down");
                }
                running.clear();
                return;
            }
            for (auto& t : batch) {
                Start(std::move(t));
            }
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE) {
                    // Both values are passed by copy, as msg is no longer valid once Finish
                    // removes the handle.
                    Finish(msg->easy_handle, msg->data.result);
                }
            }
            // Sleeps until there is socket activity, a libcurl timer or a wake-up, at most 1000
            // ms, so an idle worker does not spin.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

CurlHttpClient::CurlHttpClient(platform::MainThreadQueue& queue) : CurlHttpClient(queue, Options{}) {}

CurlHttpClient::CurlHttpClient(platform::MainThreadQueue& queue, Options options)
    : worker_(std::make_unique<Worker>(queue, options)) {}

CurlHttpClient::~CurlHttpClient() { Shutdown(); }

void CurlHttpClient::Post(HttpFormPost request, HttpCallback callback) {
    worker_->Submit(std::move(request), std::move(callback));
}

void CurlHttpClient::Get(HttpGet request, HttpCallback callback) {
    HttpFormPost get;
    get.url = std::move(request.url);
    // The kind and field members keep their defaults and are not read, because Prepare tests isGet
    // first.
    worker_->Submit(std::move(get), std::move(callback), /*isGet=*/true);
}

void CurlHttpClient::Shutdown() { worker_->Stop(); }

std::size_t CurlHttpClient::InFlight() const { return worker_->inFlight.load(); }

}  // namespace platform
