// Standard output's gathered write: every piece arrives whole and in order, however many
// pieces there are and however little the reader takes at a time; a reader that went away
// loses the rest without a failure; text lost on a full device is noted once.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/StandardStreams.h"

namespace veldran {
namespace {

TEST(StandardOutput, WritesManyPiecesWholeAndInOrderThroughAShortPipe) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  fcntl(ends[0], F_SETPIPE_SZ, 4096);
  // More pieces than one writev takes, of every length from 0 to 97.
  std::vector<std::string> texts;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    texts.emplace_back(static_cast<std::size_t>(i % 98), static_cast<char>('A' + i % 26));
    expected += texts.back();
  }
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string received;
  std::thread reader([&] {
    char buffer[700];
    for (ssize_t count = 0; (count = read(ends[0], buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(count));
    }
  });
  platform::StandardOutput output(ends[1]);
  const console::ByteOutput::Written written = output.writePieces(pieces);
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(written.failure, console::message::none);
  EXPECT_EQ(written.bytes, expected.size());
  EXPECT_EQ(received, expected);
}

// What standard error received, from a pipe that the output's note goes to.
std::string drained(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t count = 0; (count = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

// A reader that went away is no failure and no lost text to tell anyone about: the program
// ends quietly.
TEST(StandardOutput, AReaderThatWentAwayLosesTheRestWithoutAFailureOrANote) {
  int ends[2];
  int errors[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(errors, O_CLOEXEC | O_NONBLOCK), 0);
  close(ends[0]);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  platform::StandardOutput output(ends[1], errors[1]);
  const std::string_view pieces[] = {"lost", "text"};
  const console::ByteOutput::Written written = output.writePieces(pieces);
  std::signal(SIGPIPE, previous);
  close(ends[1]);
  close(errors[1]);
  EXPECT_EQ(written.failure, console::message::none);
  EXPECT_EQ(written.bytes, 0U);
  EXPECT_TRUE(output.readerGone());
  EXPECT_FALSE(output.textLost());
  EXPECT_EQ(drained(errors[0]), "");
  close(errors[0]);
}

// A full device loses the text without a report; the loss is noted once, however many writes
// fail after it, and the writes go on being tried.
TEST(StandardOutput, TextLostOnAFullDeviceIsNotedOnceOnStandardError) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int errors[2];
  ASSERT_EQ(pipe2(errors, O_CLOEXEC | O_NONBLOCK), 0);
  platform::StandardOutput output(full, errors[1]);
  for (int i = 0; i < 3; ++i) {
    const std::string_view pieces[] = {"lost", "text"};
    EXPECT_EQ(output.writePieces(pieces).failure, console::message::none);
  }
  close(full);
  close(errors[1]);
  EXPECT_TRUE(output.textLost());
  EXPECT_FALSE(output.readerGone());
  EXPECT_EQ(drained(errors[0]), "veldran: write error: No space left on device\n");
  close(errors[0]);
}

}  // namespace
}  // namespace veldran
