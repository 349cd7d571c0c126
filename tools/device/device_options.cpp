/*
 * Turns the simulator's command line into a DeviceOptions and supplies its usage text. Every
 * option that takes a value is a map entry from its name to a setter closure, which checks the
 * text and writes one field through the DeviceOptions pointer; plain flags map straight to bool
 * fields, and --bad-length is handled on its own. Arguments are read left to right, a
 * "--name=value" argument is split at its first '=', and otherwise the value is the next argument.
 * The first bad argument stops parsing with a message in *error; fields set before it keep their
 * new values, and an option given twice keeps the last value.
 */
#include "tools/device/device_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace tolvik::device {

namespace {

// The whole text must be one base-10 integer in [low, high]. strtoll skips leading white space and
// takes a sign, so " 7" and "-3" pass, while trailing text leaves *end on it: "12k" fails at 'k'.
// On failure *out is left untouched.
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  if (text.empty()) return false;
  // strtoll sets errno only on error, so it is cleared first; ERANGE then reports a number too big
  // for long long.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

// Same rules as ParseInteger for a decimal: strtod also takes forms such as "1.5" or "2e3", while
// "inf" and "nan" are refused by the finiteness test. Only 0 to 10 000 000 is accepted.
bool ParseSeconds(const std::string& text, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0 || v > 1e7) return false;
  *out = v;
  return true;
}

// Bits per second, with an optional k or M suffix.
bool ParseBitrate(std::string text, int64_t* out) {
  int64_t unit = 1;
  if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) unit = 1000;
  if (!text.empty() && text.back() == 'M') unit = 1000000;
  if (unit != 1) text.pop_back();
  int64_t v = 0;
  // The first range bounds the number before the suffix, the second bounds the final rate; both
  // must hold.
  if (!ParseInteger(text, 1, 100000000, &v) || v * unit < 10000 || v * unit > 100000000)
    return false;
  *out = v * unit;
  return true;
}

// Splits at the first 'x' or 'X'; both sides must be even integers from 32 to 4096. "352x288" sets
// 352 and 288, "353x288" fails on the odd width, and "352" fails for lack of a separator. Nothing
// is written unless both sides pass.
bool ParseSize(const std::string& text, int* w, int* h) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int64_t a = 0, b = 0;
  if (!ParseInteger(text.substr(0, x), 32, 4096, &a) ||
      !ParseInteger(text.substr(x + 1), 32, 4096, &b))
    return false;
  // Both sides are checked for evenness before either output is written, so a failed size never
  // changes the current one.
  if (a % 2 || b % 2) return false;
  *w = static_cast<int>(a);
  *h = static_cast<int>(b);
  return true;
}

}  // namespace

bool ParseDeviceOptions(const std::vector<std::string>& args, DeviceOptions* o,
                        std::string* error) {
  using Setter = std::function<bool(const std::string&)>;
  // Builds a setter for an int field: the closure copies the pointer and bounds, and the pointer
  // aims into *o, which outlives the local maps. The narrowing cast cannot change the value
  // because every range passed in fits in int.
  auto integer = [](int* target, int64_t low, int64_t high) {
    return Setter([=](const std::string& v) {
      int64_t n = 0;
      if (!ParseInteger(v, low, high, &n)) return false;
      *target = static_cast<int>(n);
      return true;
    });
  };
  auto seconds = [](double* target) {
    return Setter([=](const std::string& v) { return ParseSeconds(v, target); });
  };
  // allow_empty lets --user, --password and --identity take "" while --listen, --source and
  // --record refuse it.
  auto text = [](std::string* target, bool allow_empty) {
    return Setter([=](const std::string& v) {
      if (v.empty() && !allow_empty) return false;
      *target = v;
      return true;
    });
  };

  // Options that take a value.
  const std::map<std::string, Setter> valued = {
      {"--listen", text(&o->listen, false)},
      {"--port", integer(&o->port, 0, 65535)},
      {"--user", text(&o->user, true)},
      {"--password", text(&o->password, true)},
      {"--login-result", Setter([o](const std::string& v) {
         // The field is an optional int, so it gets its own setter rather than integer(), which
         // writes through a plain int pointer; being set is what forces the login result.
         int64_t n = 0;
         if (!ParseInteger(v, 0, 65535, &n)) return false;
         o->login_result = static_cast<int>(n);
         return true;
       })},
      {"--mode", integer(&o->mode, -128, 127)},
      {"--identity", text(&o->identity, true)},
      {"--identity-length", Setter([o](const std::string& v) {
         // Written as size_t into an optional; setting it at all, even to 0, makes the identity
         // record exactly that long.
         int64_t n = 0;
         if (!ParseInteger(v, 0, 65535, &n)) return false;
         o->identity_length = static_cast<size_t>(n);
         return true;
       })},
      {"--source", text(&o->source, false)},
      {"--size", Setter([o](const std::string& v) { return ParseSize(v, &o->width, &o->height); })},
      {"--fps", integer(&o->fps, 1, 100)},
      {"--bframes", integer(&o->bframes, 0, 4)},
      {"--channels", integer(&o->channels, 1, 16)},
      {"--noise", integer(&o->noise, 0, 64)},
      {"--loop", integer(&o->loop, 0, 3600)},
      {"--record", text(&o->record, false)},
      {"--bitrate", Setter([o](const std::string& v) { return ParseBitrate(v, &o->bitrate); })},
      {"--close-after", seconds(&o->close_after)},
      {"--stall-after", seconds(&o->stall_after)},
      {"--fragment", Setter([o](const std::string& v) {
         int64_t n = 0;
         // Piece sizes run from 1 byte to 1 << 20, that is 1 048 576 bytes; 0 stays the default
         // meaning whole packets.
         if (!ParseInteger(v, 1, 1 << 20, &n)) return false;
         o->fragment = static_cast<size_t>(n);
         return true;
       })},
      {"--fragment-delay", integer(&o->fragment_delay_ms, 0, 10000)},
      {"--fault-after", seconds(&o->fault_after)},
      {"--rtsp", integer(&o->rtsp_port, 0, 65535)},
      {"--rtsp-codec", Setter([o](const std::string& v) {
         // Only these four names, in lower case, are accepted; "H264" fails.
         if (v != "h264" && v != "h265" && v != "mjpeg" && v != "vp8") return false;
         o->rtsp_codec = v;
         return true;
       })},
      {"--rtsp-stop-after", seconds(&o->rtsp_stop_after)},
      {"--sub-size",
       Setter([o](const std::string& v) { return ParseSize(v, &o->sub_width, &o->sub_height); })},
      {"--sub-bitrate",
       Setter([o](const std::string& v) { return ParseBitrate(v, &o->sub_bitrate); })},
      {"--key-interval", integer(&o->key_interval, 1, 100000)},
      {"--rtp-loss", Setter([o](const std::string& v) {
         double percent = 0;
         // ParseSeconds is reused only for its number rules (finite, non-negative); the cap is
         // then tightened to 100, so "0.5" passes and "150" fails.
         if (!ParseSeconds(v, &percent) || percent > 100) return false;
         o->rtp_loss = percent;
         return true;
       })},
      {"--rtp-reorder", integer(&o->rtp_reorder, 0, 1000)},
      {"--rtp-jitter", integer(&o->rtp_jitter, 0, 1000)},
      {"--rtp-seed", Setter([o](const std::string& v) {
         int64_t n = 0;
         // Accepts the whole uint32_t range, 0 to 4294967295.
         if (!ParseInteger(v, 0, 0xFFFFFFFFLL, &n)) return false;
         o->rtp_seed = static_cast<uint32_t>(n);
         return true;
       })},
      {"--onvif", integer(&o->onvif_port, 0, 65535)},
      {"--onvif-channel", integer(&o->onvif_channel, 1, 16)},
      {"--onvif-stream-port", integer(&o->onvif_stream_port, 1, 65535)},
      {"--onvif-clock-offset", Setter([o](const std::string& v) {
         int64_t n = 0;
         // Allows an offset of up to 100 000 000 seconds either way, stored as int64_t.
         if (!ParseInteger(v, -100000000, 100000000, &n)) return false;
         o->onvif_clock_offset = n;
         return true;
       })},
  };
  // Flags; --bad-length takes an optional value after "=".
  const std::map<std::string, bool*> flags = {
      {"--cbr", &o->cbr},
      {"--verbose", &o->verbose},
      {"--zero-length", &o->zero_length},
      {"--oversize", &o->oversize},
      {"--corrupt", &o->corrupt},
      {"--close-mid-packet", &o->close_mid_packet},
      {"--rtsp-open", &o->rtsp_open},
      {"--onvif-faults", &o->onvif_faults},
      {"--onvif-no-imaging", &o->onvif_no_imaging},
      {"--onvif-http-digest", &o->onvif_http_digest},
      {"--onvif-no-sync", &o->onvif_no_sync},
      {"--rtsp-running", &o->rtsp_running},
      {"--help", &o->help},
      {"--version", &o->version},
  };

  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only arguments starting with "--" are split at '=', so "-h=1" stays whole and ends up as an
    // unknown option.
    if (name.rfind("--", 0) == 0) {
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        // A value after '=' may be empty, as in "--user=", and is then passed to the setter as "".
        value = name.substr(eq + 1);
        name.resize(eq);
      }
    }
    // Short aliases are mapped after the split, so they reach the same table entries as the long
    // names.
    if (name == "-h") name = "--help";
    if (name == "-v") name = "--verbose";
    // --bad-length never consumes the next argument: a value counts only after '='. Without one
    // the word 0x80000000 (2147483648) is used; with one, any number up to 4294967295 is taken, 0
    // included.
    if (name == "--bad-length") {
      uint32_t word = 0x80000000u;
      if (value) {
        int64_t n = 0;
        if (!ParseInteger(*value, 0, 0xFFFFFFFFLL, &n)) {
          *error = "bad value for --bad-length: " + *value;
          return false;
        }
        word = static_cast<uint32_t>(n);
      }
      o->bad_length = word;
      continue;
    }
    // A flag given with "=value", such as "--cbr=1", is refused rather than read as true or false.
    if (auto f = flags.find(name); f != flags.end()) {
      if (value) {
        *error = name + " takes no value";
        return false;
      }
      *f->second = true;
      continue;
    }
    auto v = valued.find(name);
    if (v == valued.end()) {
      *error = "unknown option: " + args[i];
      return false;
    }
    // The next argument is taken as the value even when it starts with "--": "--user --verbose"
    // sets the user name to "--verbose".
    if (!value) {
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return false;
      }
      value = args[++i];
    }
    // A refused value leaves the field as it was and reports the option's name with the value that
    // was tried.
    if (!v->second(*value)) {
      *error = "bad value for " + name + ": " + *value;
      return false;
    }
  }
  // An empty argument list also succeeds, leaving every default in place.
  return true;
}

// Returns the usage text word for word; main prints it unchanged for --help.
std::string DeviceUsage() {
  return R"(Usage: tolvik-device [options]

A device server for the Tolvik client: accepts logins, answers live-video
requests with an H.264 stream and prints what clients send. Several clients
are served at once, each with the channel it asks for; a live-video request
without a successful login on the same connection is not answered.

Network:
  --listen ADDR        address to listen on (default 127.0.0.1; ::1 for IPv6)
  --port N             TCP port (default 34598; 0 picks a free port)

Login:
  --user NAME          accepted user name (default admin)
  --password TEXT      accepted password (default admin)
  --login-result N     send login result N whatever the client sends
                       (1 accepted, 2 wrong user name or password, others fail)
  --identity TEXT      device identity text to send (default 9F2C4A7E1B3D5068);
                       shorter texts are padded with NUL bytes to 16
  --identity-length N  make the identity record exactly N bytes long (0-65535;
                       the text is padded with NULs or cut)

Video (the live test pattern, one per channel, unless --source is given):
  --channels N         cameras the device has (default 16, 1-16); a request
                       for a camera beyond them gets no video (no stream
                       format, no frames) and the connection stays open
  --size WxH           picture size (default 352x288, even numbers)
  --fps N              frames per second (default 25, 1-100)
  --bframes N          up to N B-frames between reference pictures (default 0,
                       0-4; 1 or more: Main profile, pictures reordered)
  --bitrate N[k|M]     bits per second (default 512k)
  --noise N            add brightness noise of up to +-N (0-64, default 0) to
                       every picture, as a camera's sensor does: the encoder
                       then spends the whole bit rate (the plain pattern is
                       mostly still and needs a fraction of it)
  --loop N             encode the pattern for about N seconds (whole key
                       frame intervals), then send those frames again and
                       again instead of encoding (default 0: always live);
                       many streams then cost the device next to nothing;
                       with --rtsp, each stream size is encoded once at the
                       start and every channel's clients share that loop
  --cbr                constant bit rate (pads with filler data)
  --mode N             stream mode sent in the stream format (default 1)
  --source FILE        loop an H.264 Annex B file instead of the pattern
                       (starts at its first key frame; --fps sets the pace;
                       a page request plays the file as it is)
  --record DIR         write each connection's stream, as sent, to
                       DIR/conn<K>-ch<selection>.h264 (Annex B)

Channel selections: 0-15 ask for one camera; 16-22 for a page that the
device composes into one picture of --size, the cameras' patterns in a grid
in reading order: 16, 17, 18, 19 cameras 1-4, 5-8, 9-12, 13-16 (2 x 2);
20 cameras 1-9 and 21 cameras 8-16 (3 x 3); 22 cameras 1-16 (4 x 4). A cell
of a camera beyond --channels is dark grey with "NO VIDEO"; a page without
any of the device's cameras gets no video.

The pattern (per camera, and per cell of a page): a channel code strip, 75%
colour bars ordered by the channel, the camera's name ("CAM01" for selection
0), a ramp tinted per channel with a moving block, the time of day and a
frame counter. The channel code tells which camera a decoded picture shows:
the top sixth of the picture (or cell) is split across into four equal
cells, the bits of the camera's selection number n (0-15, camera n + 1),
most significant first; a cell for a 1 is white (luma 235) on its left half
and black (16) on its right half, a 0 the reverse. Compare the brightness a
quarter and three quarters across each cell, halfway down the strip; cells
whose halves look alike mean no code.

RTSP and ONVIF (beside the device protocol, same --listen, --user, --password,
--size, --fps and --bitrate):
  --rtsp PORT          serve rtsp://HOST:PORT/chN (and /chN/sub at half size),
                       N = 1..16, with digest or basic authentication
  --rtsp-open          serve RTSP without authentication
  --rtsp-codec NAME    h264 (default: the test pattern), or GStreamer's own
                       test picture as h265, mjpeg (4:2:2) or vp8
  --rtsp-stop-after S  frames stop S seconds after a client's stream starts
                       (the session stays open)
  --sub-size WxH       size of the /chN/sub streams (default half of --size)
  --sub-bitrate N      bit rate of the /chN/sub streams (default a quarter)
  --key-interval N     frames between the RTSP streams' key frames (default 50)
  --rtsp-running       streams run as a camera's encoder does: a new client's
                       first picture is the stream's next key frame (every
                       --key-interval frames since the start), unless the
                       ONVIF camera is asked for a synchronisation point
  --rtp-loss PERCENT   a lossy network after the payloader, RTSP over TCP and
                       UDP alike: drop PERCENT of the RTP packets (0-100,
                       may be fractional), so sequence numbers show gaps
  --rtp-reorder MS     hold one packet in ten back by 1..MS ms (0-1000), so
                       that later packets overtake it
  --rtp-jitter MS      delay every packet by 0..MS ms (0-1000), order kept
  --rtp-seed N         seed of the random pattern (default 1): the same seed
                       and options give the same fates to the same packets
                       of every stream
  --onvif PORT         an ONVIF camera (device, media, PTZ and imaging
                       services) at http://HOST:PORT/onvif/device_service,
                       streaming channel 1 through the RTSP server
  --onvif-channel N    the channel the ONVIF camera streams (default 1)
  --onvif-stream-port P  GetStreamUri names port P (an unreachable stream)
  --onvif-clock-offset S the camera's clock runs S seconds ahead
  --onvif-faults       every authenticated call answers a SOAP fault
  --onvif-no-imaging   no imaging service (no focus or iris)
  --onvif-http-digest  also demand HTTP digest authentication
  --onvif-no-sync      no SetSynchronizationPoint (answers a fault)

Output:
  --verbose, -v        also print one line per frame sent
  --help, -h           this text
  --version            print the version

Fault modes (SECONDS may be fractional and count from the accept):
  --close-after SECONDS   drop the connection
  --stall-after SECONDS   stop sending but keep the connection open (what the
                          client sends is still read and printed)
  --fragment BYTES        send every packet in pieces of BYTES
  --fragment-delay MS     pause between pieces (default 1)
  --fault-after SECONDS   when the packet faults below begin (default 0: from
                          the first packet sent, the login response)
  --bad-length[=N]        give one packet the length word N (default 2147483648)
  --zero-length           give one packet the length word 0
  --close-mid-packet      send half of one packet, then close the connection
  --oversize              pad every frame packet to over 65536 bytes
  --corrupt               corrupt bytes inside every H.264 frame

Standard output, one line each, flushed:
  listening port=<port>
  login user=<name> result=<n>
  request channel=<n>
  ptz channel=<n> code=<n>
  unavailable channel=<n>              (a request for a camera the device lacks)
  frame ts=<stream ms> mono=<CLOCK_MONOTONIC ms> bytes=<n> key=<0|1>
        channel=<selection> conn=<K>                               (--verbose)
K numbers the connections from 1 in the order they were accepted.
  fault <name>                                                   (a fault fired)
  rtsp port=<port>, onvif port=<port>               (after listening, when asked for)
  rtsp-open path=<path>, rtsp-closed path=<path>                 (an RTSP stream began, ended)
  rtsp-frame path=<path> n=<frame> rtp=<RTP time> mono=<ms> bytes=<n> key=<0|1>
                                     (--verbose, as the frame's last packet leaves)
  rtsp-sync path=<path>, rtsp-sync path=<path> clients=<n>
                (a synchronisation point asked: the next frame of each client is key)
  rtp-drop path=<path> seq=<n>, rtp-reorder path=<path> seq=<n> ms=<held>,
  rtp-delay path=<path> seq=<n> ms=<delay>         (--rtp-loss, -reorder, -jitter)
  onvif op=<operation>, onvif refused op=<operation> reason=<why>, onvif fault op=<operation>
  ptz move <x> <y> <zoom>, ptz stop                              (ONVIF PTZ calls)
  imaging focus <speed>, imaging stop, imaging iris <value>      (ONVIF imaging calls)
  closed                                                         (a connection ended)
User names are printed with bytes outside printable ASCII, space and
backslash as \xNN. Passwords are never printed.

Exit status: 0 after SIGINT or SIGTERM, 1 when the server cannot start,
2 for bad options.
)";
}

}  // namespace tolvik::device
