/*
 * Runs the ONVIF HTTP endpoint on libmicrohttpd with a thread per connection. Each request reaches
 * OnRequest several times: once to create its Upload state, once per body chunk, and a last time
 * with no data. On that last call it is routed, size-checked, digest-checked if configured, and
 * answered from OnvifService::Handle; OnCompleted then frees the state. The Context given to the
 * daemon carries the service and sink, is owned by the server, and is deleted only after the
 * daemon has stopped.
 */
#include "tools/device/onvif_http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>
#include <ctime>

namespace tolvik::device {

namespace {

constexpr const char* kRealm = "tolvik-camera";
// Bodies beyond 256 KiB are not kept and draw a 413.
constexpr size_t kMaxBody = 256 * 1024;

struct Context {
  OnvifService* service;
  LineSink* sink;
};

struct Upload {
  std::string body;
  bool too_big = false;
};

MHD_Result Queue(MHD_Connection* connection, int status, const std::string& body,
                 const char* type) {
  // MUST_COPY lets the body string go away once queued; the response can be destroyed right after
  // queueing because the queue call holds its own reference.
  MHD_Response* response = MHD_create_response_from_buffer(body.size(), (void*)body.data(),
                                                           MHD_RESPMEM_MUST_COPY);
  MHD_add_response_header(response, "Content-Type", type);
  const MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char* upload_data, size_t* upload_size, void** state) {
  auto* context = static_cast<Context*>(cls);
  if (!*state) {
    *state = new Upload;
    return MHD_YES;
  }
  auto* upload = static_cast<Upload*>(*state);
  if (*upload_size) {
    // Past the cap the rest is discarded but still consumed, so the request completes and gets its
    // 413 at the final call.
    if (upload->body.size() + *upload_size > kMaxBody) upload->too_big = true;
    else upload->body.append(upload_data, *upload_size);
    *upload_size = 0;
    return MHD_YES;
  }
  // Only POSTs under /onvif/ are served, and this is checked before the size, so an oversized
  // request elsewhere still gets 404.
  if (std::strcmp(method, "POST") != 0 || std::strncmp(url, "/onvif/", 7) != 0)
    return Queue(connection, 404, "not found\n", "text/plain");
  if (upload->too_big) return Queue(connection, 413, "too large\n", "text/plain");

  const OnvifSettings& settings = context->service->settings();
  if (settings.http_digest) {
    char* user = MHD_digest_auth_get_username(connection);
    // The digest is checked only when the name matches the configured user; any other name, or
    // none, just gets a challenge.
    const bool named = user && settings.user == user;
    if (user) MHD_free(user);
    // A nonce stays acceptable for 300 seconds.
    const int check = named ? MHD_digest_auth_check2(connection, kRealm, settings.user.c_str(),
                                                     settings.password.c_str(), 300,
                                                     MHD_DIGEST_ALG_MD5)
                            : MHD_NO;
    if (check != MHD_YES) {
      // A request without credentials is the usual first step of a digest login, so only a failed
      // attempt under the configured name or an invalid nonce is reported.
      if (named || check == MHD_INVALID_NONCE) context->sink->Line("onvif http-digest refused");
      MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
      const MHD_Result result = MHD_queue_auth_fail_response2(
          connection, kRealm, "tolvik", response, check == MHD_INVALID_NONCE ? MHD_YES : MHD_NO,
          MHD_DIGEST_ALG_MD5);
      MHD_destroy_response(response);
      return result;
    }
  }
  const HttpAnswer answer =
      context->service->Handle(url, upload->body, static_cast<int64_t>(std::time(nullptr)));
  return Queue(connection, answer.status, answer.body, "application/soap+xml; charset=utf-8");
}

void OnCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  delete static_cast<Upload*>(*state);
  *state = nullptr;
}

}  // namespace

OnvifHttpServer::OnvifHttpServer(OnvifService* service, LineSink* sink)
    : service_(service), sink_(sink) {}

OnvifHttpServer::~OnvifHttpServer() { Stop(); }

bool OnvifHttpServer::Start(const std::string& listen, int port, std::string* error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Only dotted IPv4 text is accepted as the listen address.
  if (inet_pton(AF_INET, listen.c_str(), &address.sin_addr) != 1) {
    *error = "ONVIF server: not an IPv4 address: " + listen;
    return false;
  }
  auto* context = new Context{service_, sink_};
  // The nonce memory lets the digest checks remember the nonces handed out.
  daemon_ = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0, nullptr, nullptr,
      &OnRequest, context, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_NOTIFY_COMPLETED,
      &OnCompleted, nullptr, MHD_OPTION_NONCE_NC_SIZE, 256U, MHD_OPTION_CONNECTION_TIMEOUT, 10U,
      MHD_OPTION_END);
  if (!daemon_) {
    delete context;
    *error = "ONVIF server cannot listen on " + listen + ":" + std::to_string(port);
    return false;
  }
  context_ = context;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  // With port 0 the daemon's actual bound port is read back; the requested port is only the
  // fallback.
  port_ = info ? info->port : port;
  return true;
}

void OnvifHttpServer::Stop() {
  // Stopping the daemon first ends its threads, so no handler is still using the context when it
  // is deleted.
  if (daemon_) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  delete static_cast<Context*>(context_);
  context_ = nullptr;
}

}  // namespace tolvik::device
