/*
 * Runs the ONVIF client against the simulator's ONVIF service, served over HTTP on a loopback
 * port. The tests check what the client learns on connecting: stream addresses, clock offset and
 * capabilities. They check which error kind each refusal or fault gives, and that no password text
 * appears in a result's detail. ListSink keeps every logged line, in order. Calls drops the lines
 * that start with "onvif" and so leaves the commands the camera carried out, while Count and Has
 * search the full log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <thread>

#include "onvif/onvif_camera.h"
#include "onvif/onvif_cameras.h"
#include "tools/device/onvif_http_server.h"
#include "tools/device/onvif_service.h"

namespace tolvik {
namespace {

class ListSink final : public device::LineSink {
 public:
  // Every method takes mutex_, so lines can be added while a test reads them.
  void Line(const std::string& line) override {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> out;
    for (const std::string& l : lines_)
      if (l.rfind("onvif", 0) != 0) out.push_back(l);
    return out;
  }
  int Count(const std::string& line) {
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The simulator's camera on a free loopback port for one test.
struct Camera {
  // Members are built in declaration order, so sink exists before service and http take its
  // address. Port 0 lets the system pick a free port, which is then given to the service along
  // with 8554, the port in the expected stream addresses.
  explicit Camera(device::OnvifSettings settings) : service(settings, &sink), http(&service, &sink) {
    std::string error;
    EXPECT_TRUE(http.Start("127.0.0.1", 0, &error)) << error;
    service.set_ports(http.port(), 8554);
  }
  // The default password is "admin", the same as the user name.
  OnvifLogin Login(const std::string& password = "admin") const {
    return {"127.0.0.1", http.port(), "admin", password};
  }
  ListSink sink;
  device::OnvifService service;
  device::OnvifHttpServer http;
};

TEST(OnvifE2eTest, FindsStreamsAndDrivesTheCameraOnItsOwnClock) {
  device::OnvifSettings settings;
  settings.clock_offset = 7200;  // credentials stamped on our clock would be refused
  settings.channel = 4;
  Camera camera(settings);
  OnvifCamera client(camera.Login());
  const OnvifResult connected = client.Connect();
  ASSERT_TRUE(connected.ok()) << connected.detail;
  // The addresses are built from port 8554 and channel 4; the tile stream adds "/sub".
  EXPECT_EQ(client.main_stream(), "rtsp://127.0.0.1:8554/ch4");
  EXPECT_EQ(client.tile_stream(), "rtsp://127.0.0.1:8554/ch4/sub");
  // The offset may be off by up to 2 from the 7200 set on the camera.
  EXPECT_NEAR(static_cast<double>(client.clock_offset()), 7200, 2);
  EXPECT_TRUE(client.has_ptz() && client.has_focus() && client.has_iris());

  EXPECT_TRUE(client.Move(0.5, 0, 0).ok());
  EXPECT_TRUE(client.Stop().ok());
  EXPECT_TRUE(client.Move(0, 0, -0.5).ok());
  EXPECT_TRUE(client.Stop().ok());
  EXPECT_TRUE(client.Focus(0.5).ok());
  EXPECT_TRUE(client.Focus(0).ok());
  EXPECT_TRUE(client.StepIris(-1).ok());  // the simulator starts wide open (0 of -22..0)
  // Calls keeps the order the commands arrived in; Focus(0) shows up as "imaging stop".
  EXPECT_EQ(camera.sink.Calls(),
            (std::vector<std::string>{"ptz move 0.5 0 0", "ptz stop", "ptz move 0 0 -0.5",
                                      "ptz stop", "imaging focus 0.5", "imaging stop",
                                      "imaging iris -2.2"}));
}

TEST(OnvifE2eTest, RefusalsFaultsAndMissingServices) {
  struct Case {
    const char* what;
    device::OnvifSettings settings;
    std::string password;
    OnvifErrorKind expected;
  };
  device::OnvifSettings faults;
  faults.faults = true;
  device::OnvifSettings digest;
  digest.http_digest = true;
  device::OnvifSettings bare401;
  bare401.refusal_status = 401;
  // A password unlike the user name and every word of a SOAP answer, so that
  // finding it in a result's text can only mean the password leaked there.
  const std::string secret = "Pw-7q!zr";
  // Only the digest case with the right password expects kNone, meaning the connection succeeds.
  const Case cases[] = {
      {"wrong password", {}, "wrong-Pw-9x", OnvifErrorKind::kRefused},
      {"camera faults", faults, secret, OnvifErrorKind::kFault},
      {"HTTP digest demanded", digest, secret, OnvifErrorKind::kNone},
      {"HTTP digest, wrong password", digest, "wrong-Pw-9x", OnvifErrorKind::kRefused},
      {"HTTP 401 without a challenge", bare401, "wrong-Pw-9x", OnvifErrorKind::kRefused},
  };
  for (const Case& c : cases) {
    device::OnvifSettings settings = c.settings;
    settings.password = secret;
    Camera camera(settings);
    OnvifCamera client(camera.Login(c.password));
    const OnvifResult result = client.Connect();
    EXPECT_EQ(result.kind, c.expected) << c.what << ": " << result.detail;
    // Both the password tried and the camera's real one must stay out of the detail.
    EXPECT_EQ(result.detail.find(c.password), std::string::npos) << c.what << ": " << result.detail;
    EXPECT_EQ(result.detail.find(secret), std::string::npos) << c.what << ": " << result.detail;
  }

  device::OnvifSettings bare;
  // With imaging off, the client must report no focus and no iris.
  bare.imaging = false;
  Camera camera(bare);
  OnvifCamera client(camera.Login());
  ASSERT_TRUE(client.Connect().ok());
  EXPECT_FALSE(client.has_focus() || client.has_iris());
  EXPECT_TRUE(client.Focus(1).ok());  // nothing to do, nothing sent
  EXPECT_TRUE(client.StepIris(-1).ok());
  EXPECT_TRUE(camera.sink.Calls().empty());
}

TEST(OnvifE2eTest, NobodyListening) {
  int port = 0;
  {
    // When gone leaves this block, its server is destroyed, so connecting to the remembered port
    // finds nobody listening.
    Camera gone{device::OnvifSettings{}};
    port = gone.http.port();
  }
  OnvifCamera client({"127.0.0.1", port, "admin", "admin"}, 2000);
  EXPECT_EQ(client.Connect().kind, OnvifErrorKind::kUnreachable);
}

// Streams of one camera starting together ask it once; a forgotten camera
// is asked again; another login of the same host is another camera. The
// synchronisation point names the stream's profile.
TEST(OnvifE2eTest, CamerasAreAskedOnceAndAgainWhenForgotten) {
  device::OnvifSettings settings;
  settings.channel = 3;
  Camera camera(settings);
  std::vector<std::string> asked;
  camera.service.set_sync_handler([&](const std::string& path) { asked.push_back(path); });
  OnvifCameras cameras;
  OnvifCameraFacts facts[4];
  OnvifResult results[4];
  std::vector<std::thread> streams;
  // Four threads ask for the same login at once; the single GetProfiles below shows they shared
  // one request.
  for (int i = 0; i < 4; ++i)
    streams.emplace_back([&, i] { results[i] = cameras.Facts(camera.Login(), &facts[i]); });
  for (std::thread& t : streams) t.join();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(results[i].ok()) << results[i].detail;
    EXPECT_EQ(facts[i].main_stream, "rtsp://127.0.0.1:8554/ch3");
    EXPECT_EQ(facts[i].tile_stream, "rtsp://127.0.0.1:8554/ch3/sub");
  }
  EXPECT_EQ(facts[0].main_profile, "main");
  EXPECT_EQ(facts[0].tile_width, 176);
  EXPECT_EQ(camera.sink.Count("onvif op=GetProfiles"), 1);
  EXPECT_EQ(cameras.Asked(camera.Login()), 1);

  // The wrong password counts as another camera, so its failure leaves the count for the right
  // login at 1.
  EXPECT_FALSE(cameras.Facts(camera.Login("wrong"), &facts[0]).ok());
  EXPECT_EQ(cameras.Asked(camera.Login()), 1);

  // Forgetting drops the stored facts, so the next Facts asks the camera again and GetProfiles
  // reaches 2.
  cameras.Forget(camera.Login());
  ASSERT_TRUE(cameras.Facts(camera.Login(), &facts[0]).ok());
  EXPECT_EQ(camera.sink.Count("onvif op=GetProfiles"), 2);

  // The client is built from stored facts and is never connected.
  OnvifCamera client(camera.Login(), facts[0]);
  EXPECT_TRUE(client.SetSynchronizationPoint(true).ok());
  EXPECT_TRUE(client.SetSynchronizationPoint(false).ok());
  // True names the tile stream's path and false names the main stream's path.
  EXPECT_EQ(asked, (std::vector<std::string>{"/ch3/sub", "/ch3"}));
}

TEST(OnvifE2eTest, SynchronisationPointOfACameraWithoutIt) {
  device::OnvifSettings settings;
  settings.sync_points = false;
  Camera camera(settings);
  OnvifCamera client(camera.Login());
  ASSERT_TRUE(client.Connect().ok());
  // The camera has no synchronisation points, so the request comes back as a fault.
  EXPECT_EQ(client.SetSynchronizationPoint(false).kind, OnvifErrorKind::kFault);
}

}  // namespace
}  // namespace tolvik
