// quen-server: the reference server for the transfer module's server pages.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>
#include <string>
#include <thread>

#include "ByteRange.h"
#include "QuenServer.h"

namespace {

const char kHelp[] =
    "Usage: quen-server [options]\n"
    "\n"
    "Reference server for the transfer module's server pages. The first line on\n"
    "stdout is \"listening on ADDRESS:PORT\" once the port is bound (plain or\n"
    "TLS alike). SIGINT or SIGTERM stops it.\n"
    "\n"
    "Options:\n"
    "  --port N             port to listen on; 0 (default) picks a free one\n"
    "  --bind ADDRESS       address to bind (default 127.0.0.1)\n"
    "  --root DIR           upload store: POST /upload writes below DIR only\n"
    "                       (created when missing; without it /upload is 404)\n"
    "  --files DIR          download folder served as /files/<path>\n"
    "  --web DIR            web pages served as /web/<path>, typed by extension\n"
    "  --reports FILE       append one JSON line per report received on /report\n"
    "  --log FILE           append one JSON line per request (all pages)\n"
    "  --cert FILE --key FILE\n"
    "                       serve TLS with this PEM certificate and key\n"
    "  --no-tls-resume      TLS: issue no session tickets and keep no session\n"
    "                       cache, so every connection takes a full handshake\n"
    "  --tls12-only         TLS: offer TLS 1.2 and nothing newer\n"
    "  --no-keep-alive      answer every request with \"Connection: close\" and\n"
    "                       close the connection (as PHP's own server does)\n"
    "  --keep-alive-timeout S  close a kept connection idle for S seconds\n"
    "                       (default 5)\n"
    "  --keep-alive-requests N  requests one connection carries at most\n"
    "                       (default 1000; the last answer says close)\n"
    "  --legacy-charset CS  charset of form texts that are not UTF-8, for the\n"
    "                       JSON lines (default CP949)\n"
    "  --threads N          worker threads (default 16)\n"
    "  --cut-random N       soak mode: over the run, cut N connections in the\n"
    "                       middle of a body at random points: while an upload\n"
    "                       piece (attachFile file part) is read, or while a\n"
    "                       download body is sent. About every other such body\n"
    "                       is cut until N cuts were made; each cut happens once,\n"
    "                       then the server behaves. A request's own switches win.\n"
    "  --seed S             seed of those random choices (default 1): the same\n"
    "                       seed and request order give the same cuts\n"
    "  --help               this text\n"
    "\n"
    "Pages:\n"
    "  POST /upload[/...]   multipart form, field \"_action\":\n"
    "     getFileInfo  fields _filename, _filesize, _folder, optional _newname.\n"
    "                  With _newname naming a stored file no larger than\n"
    "                  _filesize: resume, file_offset = its size. Otherwise a\n"
    "                  new empty file under _filename, or \"name (k).ext\" when\n"
    "                  taken (nothing is overwritten), file_offset = 0.\n"
    "                  Answer: <code>0000</code><file_offset>N</file_offset>\n"
    "                  <file_name>NAME</file_name><file_path>/FOLDER</file_path>\n"
    "     attachFile   fields _filename (the answered file_name), _filesize,\n"
    "                  _folder, then the file part \"_file\": its bytes are\n"
    "                  appended to the stored file as they arrive (fields after\n"
    "                  the file part do not move it). Answer: <code>0000</code>\n"
    "                  <message_type>info</message_type><file_offset>NEW SIZE\n"
    "                  </file_offset> and file_progress, file_session,\n"
    "                  file_index, file_origfilename, file_savefilename,\n"
    "                  file_filesize, file_folder, file_clientpath,\n"
    "                  file_savepath. file_session: 16 hex digits derived from\n"
    "                  the stored path (the same for every piece of a file);\n"
    "                  file_index: the form field _index when sent, else the\n"
    "                  number of pieces this run accepted for the file.\n"
    "     Errors are answered with status 200 and <code>C</code><message_type>\n"
    "     error</message_type><user_msg>..</user_msg><error_msg>..</error_msg>:\n"
    "     1001 bad request (missing field, bad body), 1002 name or folder\n"
    "     refused (\"..\", control characters, symbolic links), 1003 storage\n"
    "     failure, 1004 piece refused (switch refuse). Names are cut to their\n"
    "     last component after / or \\; \"<\" and \">\" become \"_\".\n"
    "  GET|HEAD /files/<path>  a file below --files, streamed, with\n"
    "                       Accept-Ranges: bytes. \"Range: bytes=A-\", \"A-B\" or\n"
    "                       \"-N\" (one range) gives 206 and Content-Range; a start\n"
    "                       at or past the end gives 416. Without Range, a query\n"
    "                       value _filesize=N (N > 0) starts at byte N the same way.\n"
    "                       Several ranges are ignored (200, whole file); a Range\n"
    "                       the HTTP library cannot parse gets 416 from it. Any\n"
    "                       other query is ignored, and logged (\"query\").\n"
    "  GET|HEAD /gen/<size>   generated content of <size> bytes, byte i = i mod 251,\n"
    "                       same ranges and switches; nothing touches the disk.\n"
    "  POST /report[/...]   multipart report: 200 \"OK\", and a JSON line with\n"
    "                       the fields in order ([[name, value], ...]) to --reports.\n"
    "\n"
    "Misbehaviour switches. Per run as options (--close-after=N, --no-range, ...)\n"
    "or per URL as leading path segments \"/~name=value/\" (\"/~name\" for flags),\n"
    "e.g. /~close_after=1000/~times=1/files/a.bin; URL switches add to the run's.\n"
    "Dashes and underscores are alike. A bad switch answers 400.\n"
    "  close_after=N  after N body bytes (request body for POST, response body\n"
    "                 for GET) the connection is shut down; POST gets no answer,\n"
    "                 upload bytes that arrived stay stored\n"
    "  drop           shut the connection down without reading or answering\n"
    "  no_range       ignore Range and _filesize: 200 with the whole file\n"
    "  status=N       answer status N with a short text (POST bodies are read)\n"
    "  redirect=S     answer 3xx status S with a Location: the path without switches;\n"
    "                 hops=N (N redirects in all), loop (the same path), relative\n"
    "                 (../../files/x), to=SCHEME:HOST (absolute, the port asked for)\n"
    "  delay_ms=N     wait N ms before answering (after reading a POST body)\n"
    "  refuse[=N]     attachFile: refuse pieces (code 1004, nothing stored) once\n"
    "                 the stored file holds N bytes or more (default 0: all)\n"
    "  refuse_once=N1:N2  attachFile: refuse the piece that starts at each\n"
    "                 offset the first time only, per stored file\n"
    "  no_code        upload answers without the code tag (the piece is stored)\n"
    "  code=TEXT      upload answers carry this code (the piece is stored)\n"
    "  omit=T1:T2     leave these tags out of upload answers\n"
    "  offset=N       getFileInfo answers file_offset N (the file is untouched)\n"
    "  chunked        download bodies in chunked framing (no Content-Length)\n"
    "  chunked_length download bodies in chunked framing that also carry a\n"
    "                 Content-Length (the body's length)\n"
    "  no_length      download bodies with neither length nor chunks, ended by\n"
    "                 closing the connection\n"
    "  chunk_size=N   bytes per chunk and per read (default 65536)\n"
    "  chunk_delay_ms=N  wait N ms before each download chunk (a slow line)\n"
    "  bad_chunk_after=N  chunked download bodies: after N body bytes a size line\n"
    "                 without a size (bad_chunk_line=TEXT, default zz, may be\n"
    "                 empty) stands where the next one belongs; then the\n"
    "                 connection is shut\n"
    "  end_after=N    download bodies end, properly framed, after N bytes: a\n"
    "                 body shorter than the file (status and range unchanged)\n"
    "  interim=S1:S2  send these interim answers (100-199, each with a header\n"
    "                 line X-Interim) before the final answer\n"
    "  reset_request=N  report page: the Nth request of a connection is read\n"
    "                 and recorded, then the connection is reset (no answer)\n"
    "  times=N        the switches of this prefix (or of the run) hold for N\n"
    "                 requests only, counted per prefix and path\n"
    "  skip=N         ... and only after N requests went through unchanged\n"
    "\n"
    "With --log every request becomes a JSON line: seq, time, method, path (as\n"
    "sent), page, query, switches, tls_resumed (TLS only: whether the\n"
    "connection resumed an earlier session), reused (whether the connection\n"
    "carried an earlier request), connection_request (its place there), headers, status, and per page: upload\n"
    "fields, file {name, filename, content_type, bytes, stored_bytes,\n"
    "offset_before}, stored, file_offset, code, error, answer; downloads\n"
    "range_start, length, sent, complete, cut; body_bytes and cut for POSTs;\n"
    "random_cut (the planned cut point) for bodies the soak mode picked.\n"
    "Texts that are not UTF-8 are converted from --legacy-charset (field\n"
    "\"charset\" tells which).\n";

bool TakeValue(int argc, char** argv, int* i, const std::string& opt, std::string* value) {
  std::string a = argv[*i];
  if (a == opt) {
    if (*i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
  }
  if (a.compare(0, opt.size() + 1, opt + "=") == 0) {
    *value = a.substr(opt.size() + 1);
    return true;
  }
  return false;
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "quen-server: %s (see --help)\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string v;
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (TakeValue(argc, argv, &i, "--port", &v)) {
      char* end = nullptr;
      long p = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || p < 0 || p > 65535) return Usage("bad port " + v);
      o.port = static_cast<int>(p);
    } else if (TakeValue(argc, argv, &i, "--bind", &v)) {
      o.bind = v;
    } else if (TakeValue(argc, argv, &i, "--root", &v)) {
      o.uploadRoot = v;
    } else if (TakeValue(argc, argv, &i, "--files", &v)) {
      o.filesRoot = v;
    } else if (TakeValue(argc, argv, &i, "--web", &v)) {
      o.webRoot = v;
    } else if (TakeValue(argc, argv, &i, "--reports", &v)) {
      o.reportsPath = v;
    } else if (TakeValue(argc, argv, &i, "--log", &v)) {
      o.logPath = v;
    } else if (TakeValue(argc, argv, &i, "--cert", &v)) {
      o.certPath = v;
    } else if (TakeValue(argc, argv, &i, "--key", &v)) {
      o.keyPath = v;
    } else if (a == "--no-tls-resume") {
      o.noTlsResume = true;
    } else if (a == "--tls12-only") {
      o.tls12Only = true;
    } else if (a == "--no-keep-alive") {
      o.keepAliveRequests = 1;
    } else if (TakeValue(argc, argv, &i, "--keep-alive-timeout", &v)) {
      int n = std::atoi(v.c_str());
      if (n < 1 || n > 3600) return Usage("bad keep-alive time-out " + v);
      o.keepAliveSeconds = n;
    } else if (TakeValue(argc, argv, &i, "--keep-alive-requests", &v)) {
      int n = std::atoi(v.c_str());
      if (n < 1 || n > 1000000) return Usage("bad keep-alive request count " + v);
      o.keepAliveRequests = n;
    } else if (TakeValue(argc, argv, &i, "--legacy-charset", &v)) {
      o.legacyCharset = v;
    } else if (TakeValue(argc, argv, &i, "--threads", &v)) {
      int n = std::atoi(v.c_str());
      if (n < 1 || n > 256) return Usage("bad thread count " + v);
      o.threads = n;
    } else if (TakeValue(argc, argv, &i, "--cut-random", &v)) {
      std::int64_t n = 0;
      if (!ByteRange::ParseCount(v, &n) || n < 1) return Usage("bad cut count " + v);
      o.cutRandom = n;
    } else if (TakeValue(argc, argv, &i, "--seed", &v)) {
      std::int64_t n = 0;
      if (!ByteRange::ParseCount(v, &n)) return Usage("bad seed " + v);
      o.seed = static_cast<std::uint64_t>(n);
    } else if (a.compare(0, 2, "--") == 0) {
      std::string error;
      if (!o.defaults.Apply(a.substr(2), &error)) return Usage(error);
    } else {
      return Usage("unexpected argument " + a);
    }
  }

  // Signals are taken by one thread with sigwait; the others never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  QuenServer server(o);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "quen-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening on %s:%d\n", o.bind.c_str(), server.Port());
  std::fflush(stdout);

  std::thread waiter([&server, stopSignals] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.Stop();
  });
  server.Run();
  // When serving ended by itself the waiter still waits: wake it.
  ::kill(::getpid(), SIGTERM);
  waiter.join();
  return 0;
}
