// Loading streams built in memory through a temporary host root.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host.h"
#include "qdpfile.h"
#include "streambuilder.h"
#include "testkit/hostroot.h"

namespace kq::viewer::testing {

// Turns bytes in memory into a parsed file: the fixture writes them below its temporary root,
// loads them through CQdpFile and hands back the result code, message, background and file
// together. Each load overwrites the same job file.
struct Loaded {
  int code = 0;
  std::string message;
  std::uint32_t background = 0x123456;
  std::unique_ptr<CQdpFile> file;
};

class ViewerFileTest : public ::testing::Test {
 protected:
  Loaded LoadStream(const std::string& bytes, int whitePlaneIndex = 0, bool useJobBackground = true,
                    std::uint32_t background = 0x123456) {
    root_.WriteFile("Users/op/Documents/job.qdv6", bytes);
    Loaded r;
    r.background = background;
    r.file = std::make_unique<CQdpFile>(u"C:\\Users\\op\\Documents\\job.qdv6");
    WCHAR message[kMessageChars];
    // The mark shows whether Load wrote a message, even an empty one.
    message[0] = u'?';
    r.code = r.file->Load(message, whitePlaneIndex, &r.background, useJobBackground);
    r.message = kq::host::WideToUtf8(message);
    return r;
  }

  kq::testkit::TempHostRoot root_;
};

}  // namespace kq::viewer::testing
