#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MultipartReader.h"

namespace {

struct Part {
  std::string name, filename, type, data;
  bool hasFilename = false;
  bool operator==(const Part& o) const {
    return name == o.name && filename == o.filename && type == o.type && data == o.data &&
           hasFilename == o.hasFilename;
  }
};

struct Outcome {
  std::vector<Part> parts;
  bool complete = false;
  bool failed = false;
};

// Feeds body in pieces whose sizes cycle through steps.
Outcome Read(const std::string& boundary, const std::string& body, std::vector<std::size_t> steps) {
  Outcome out;
  MultipartReader r(
      boundary,
      [&](const MultipartPartHeader& h) {
        Part p;
        p.name = h.name;
        p.filename = h.filename;
        p.hasFilename = h.hasFilename;
        p.type = h.contentType;
        out.parts.push_back(p);
        return true;
      },
      [&](const char* d, std::size_t n) {
        out.parts.back().data.append(d, n);
        return true;
      },
      [] { return true; });
  std::size_t pos = 0, k = 0;
  while (pos < body.size()) {
    std::size_t n = std::min(steps[k++ % steps.size()], body.size() - pos);
    if (!r.Feed(body.data() + pos, n)) break;
    pos += n;
  }
  out.complete = r.Complete();
  out.failed = r.Failed();
  return out;
}

// A body laid out as the module lays out its form posts.
std::string ModuleBody(const std::vector<Part>& parts) {
  std::string b;
  for (const auto& p : parts) {
    b += "----------QUENDAL\r\ncontent-disposition: form-data; name=\"" + p.name + "\"";
    if (p.hasFilename) b += "; filename=\"" + p.filename + "\"\r\nContent-Type: " + p.type;
    b += "\r\n\r\n" + p.data + "\r\n";
  }
  return b + "----------QUENDAL--\r\n";
}

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

TEST(MultipartReader, ReadsModuleLayoutWhateverTheSplit) {
  const std::string q = "----------QUENDAL";
  const std::vector<std::vector<Part>> bodies = {
      {{"_action", "", "", "attachFile", false},
       {"_filename", "", "", "report.pdf", false},
       {"_file", "C:\\Users\\kim\\report.pdf", "application/pdf", AllBytes() + AllBytes(), true},
       {"custom", "", "", "value", false}},
      // an empty file part, as for a file of size 0
      {{"_action", "", "", "attachFile", false},
       {"_file", "/home/u/empty", "application/octet-stream", "", true}},
      // data that nearly holds the delimiter, in several ways
      {{"_file", "x", "application/octet-stream", "\r\n" + q.substr(0, 16) + "\r\n--", true},
       {"a", "", "", "--" + q.substr(2) + "X", false},
       {"b", "", "", "\r\n\r\n", false}},
      // Korean CP949 bytes in a name and a value
      {{"_filename", "", "", "\xbe\xc8\xb3\xe7.txt", false}},
  };
  const std::vector<std::vector<std::size_t>> splits = {{1}, {2}, {3}, {7}, {17, 1}, {4096}, {1 << 20}};
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    std::string body = ModuleBody(bodies[b]);
    for (const auto& steps : splits) {
      SCOPED_TRACE("body " + std::to_string(b) + " step " + std::to_string(steps[0]));
      Outcome o = Read("--------QUENDAL", body, steps);
      EXPECT_TRUE(o.complete);
      EXPECT_FALSE(o.failed);
      EXPECT_EQ(o.parts, bodies[b]);
    }
  }
}

TEST(MultipartReader, EveryTwoWaySplitGivesTheSameParts) {
  std::vector<Part> parts = {{"_action", "", "", "getFileInfo", false},
                             {"_file", "a.bin", "application/octet-stream", AllBytes(), true}};
  std::string body = ModuleBody(parts);
  for (std::size_t cut = 1; cut < body.size(); ++cut) {
    Outcome o = Read("--------QUENDAL", body, {cut, body.size()});
    ASSERT_TRUE(o.complete) << "cut at " << cut;
    ASSERT_EQ(o.parts, parts) << "cut at " << cut;
  }
}

TEST(MultipartReader, LargeFeedsHandFileBytesOnInLargeSpans) {
  // A large file part holding near-delimiters, then a field: fed in large
  // blocks, cut at every point around each delimiter, and with a small feed
  // between large ones, the parts are the same and the file bytes come in
  // spans nearly as large as the feeds.
  const std::string q = "----------QUENDAL";
  std::string file;
  for (int i = 0; i < 3 * 4096; ++i) file += AllBytes();  // 3 MiB
  for (std::size_t at : {std::size_t(5), std::size_t(1 << 20) - 3, std::size_t(2 << 20) + 1})
    file.replace(at, 18, "\r\n" + q.substr(0, 16));
  std::vector<Part> parts = {{"_action", "", "", "attachFile", false},
                             {"_file", "big.bin", "application/octet-stream", file, true},
                             {"after", "", "", "v", false}};
  std::string body = ModuleBody(parts);
  std::vector<std::vector<std::size_t>> splits = {{1 << 20}, {65536, 5}, {16, 100000}, {17, 1 << 20}};
  std::size_t end = body.find("\r\n" + q + "\r\ncontent-disposition: form-data; name=\"after");
  ASSERT_NE(end, std::string::npos);
  for (std::size_t cut = end - 20; cut < end + 40; ++cut) splits.push_back({cut, body.size()});
  for (const auto& steps : splits) {
    SCOPED_TRACE("steps " + std::to_string(steps[0]) + ", " + std::to_string(steps.size() > 1 ? steps[1] : 0));
    std::size_t largest = 0;
    Outcome out;
    MultipartReader r(
        "--------QUENDAL",
        [&](const MultipartPartHeader& h) {
          out.parts.push_back({h.name, h.filename, h.contentType, "", h.hasFilename});
          return true;
        },
        [&](const char* d, std::size_t n) {
          out.parts.back().data.append(d, n);
          largest = std::max(largest, n);
          return true;
        },
        [] { return true; });
    std::size_t pos = 0, k = 0;
    while (pos < body.size()) {
      std::size_t n = std::min(steps[k++ % steps.size()], body.size() - pos);
      ASSERT_TRUE(r.Feed(body.data() + pos, n));
      pos += n;
    }
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(out.parts, parts);
    std::size_t feed = *std::max_element(steps.begin(), steps.end());
    if (feed >= 65536 && steps.size() > 1) {
      EXPECT_GE(largest, 40000u);
    }
    if (steps[0] == (1u << 20)) {
      EXPECT_GE(largest, (1u << 20) - 200);
    }
  }
}

TEST(MultipartReader, RefusedPartDataFailsTheReader) {
  std::string file = AllBytes() + AllBytes();
  std::string body = ModuleBody({{"_file", "a", "application/octet-stream", file, true}});
  for (std::size_t step : {std::size_t(1), std::size_t(40), body.size()}) {
    std::size_t seen = 0;
    MultipartReader r(
        "--------QUENDAL", [](const MultipartPartHeader&) { return true; },
        [&](const char*, std::size_t n) {
          seen += n;
          return seen < 100;
        },
        [] { return true; });
    bool ok = true;
    for (std::size_t pos = 0; ok && pos < body.size(); pos += step)
      ok = r.Feed(body.data() + pos, std::min(step, body.size() - pos));
    EXPECT_FALSE(ok) << "step " << step;
    EXPECT_TRUE(r.Failed()) << "step " << step;
    EXPECT_EQ(r.Error(), "part data refused");
  }
}

TEST(MultipartReader, OtherLayouts) {
  struct Case {
    const char* what;
    std::string boundary;
    std::string body;
    bool complete;
    bool failed;
    std::vector<Part> parts;
  };
  const std::vector<Case> cases = {
      {"browser style, capitalised headers, preamble and epilogue", "XyZ",
       "preamble\r\n--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a;b.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\nabc\r\n--XyZ--\r\nepilogue",
       true, false, {{"f", "a;b.txt", "text/plain", "abc", true}}},
      {"transport padding after a delimiter", "B",
       "--B  \t\r\ncontent-disposition: form-data; name=n\r\n\r\nv\r\n--B--", true, false,
       {{"n", "", "", "v", false}}},
      {"no closing delimiter", "B", "--B\r\ncontent-disposition: form-data; name=\"n\"\r\n\r\nvalue",
       false, false, {{"n", "", "", "valu", false}}},
      {"part without content-disposition", "B", "--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B--",
       false, true, {}},
      {"text after a delimiter", "B", "--Bjunk\r\n", false, true, {}},
      {"empty body", "B", "", false, false, {}},
  };
  for (const auto& c : cases) {
    for (std::size_t step : {std::size_t(1), std::size_t(5), std::size_t(1000)}) {
      SCOPED_TRACE(std::string(c.what) + " step " + std::to_string(step));
      Outcome o = Read(c.boundary, c.body, {step});
      EXPECT_EQ(o.complete, c.complete);
      EXPECT_EQ(o.failed, c.failed);
      if (!c.failed && c.complete) {
        EXPECT_EQ(o.parts, c.parts);
      }
    }
  }
}

TEST(MultipartReader, LimitsDoNotDependOnHowBytesArrive) {
  // Part header blocks up to 16 KiB and padding up to 256 bytes are read;
  // one byte more fails, whether the body comes whole or byte by byte.
  auto headerOf = [](std::size_t size) {
    std::string h = "content-disposition: form-data; name=\"n\"\r\nx-pad: ";
    h += std::string(size - h.size(), 'p');
    return "--B\r\n" + h + "\r\n\r\nv\r\n--B--";
  };
  auto paddingOf = [](std::size_t size) {
    return "--B" + std::string(size, ' ') + "\r\ncontent-disposition: form-data; name=n\r\n\r\nv\r\n--B--";
  };
  const std::vector<std::pair<std::string, bool>> cases = {
      {headerOf(16384), true}, {headerOf(16385), false},
      {paddingOf(256), true},  {paddingOf(257), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (std::size_t step : {std::size_t(1), std::size_t(3), std::size_t(1) << 20}) {
      Outcome o = Read("B", cases[i].first, {step});
      EXPECT_EQ(o.complete, cases[i].second) << "case " << i << " step " << step;
      EXPECT_EQ(o.failed, !cases[i].second) << "case " << i << " step " << step;
    }
  }
}

TEST(MultipartReader, BoundaryOfContentType) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"multipart/form-data; boundary=--------QUENDAL", "--------QUENDAL"},
      {"Multipart/Form-Data;BOUNDARY=\"a b\"", "a b"},
      {"multipart/form-data; charset=utf-8; boundary=x", "x"},
      {"multipart/form-data", ""},
      {"application/x-www-form-urlencoded; boundary=x", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MultipartReader::BoundaryOf(c.first), c.second) << c.first;
}

}  // namespace
