// Standard output's gathered write: every piece arrives whole and in order, however many
// pieces there are and however little the reader takes at a time; a reader that went away
// loses the rest without a failure.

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

TEST(StandardOutput, AReaderThatWentAwayLosesTheRestWithoutAFailure) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  platform::StandardOutput output(ends[1]);
  const std::string_view pieces[] = {"lost", "text"};
  const console::ByteOutput::Written written = output.writePieces(pieces);
  std::signal(SIGPIPE, previous);
  close(ends[1]);
  EXPECT_EQ(written.failure, console::message::none);
  EXPECT_EQ(written.bytes, 0U);
}

}  // namespace
}  // namespace veldran
