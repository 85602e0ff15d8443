// The key path's promises as properties, over random schedules of what a terminal sends: typed
// keys in either keyboard mode (presses, and releases where the mode reports them), the replies
// to the start-up questions (whole, split at any byte with gaps up to the reply limit, late,
// never, a report cut short), the switch to the keyboard protocol a while after its reply, the
// pause, the break (its discard, then the closing prompt's), the closing prompt's discard, and
// time passing between them. The key decoder with its
// reply bookkeeping takes the time as an argument, and the console's key watcher and queue take
// what it decodes, with a step and a poll after every look, as the console's loop does. After
// each schedule:
// - nothing is held past its deadline: whenever bytes are held there is a deadline, no later
//   than the longest wait after the last byte, and once the bytes stop everything held is
//   delivered or dropped by it;
// - no reply byte becomes a key, and every typed key arrives once, in order, except the drops
//   the rules name, which the test's own model applies: releases and keys that queue nothing,
//   the key that ends a pause, keys inside a report cut short, and the keys not yet polled at
//   the break's and the closing prompt's discards (a key whose first byte came before it
//   included). A full key queue (a million keys) is beyond a schedule's reach.
//
// Seeded and reproducible: the suite runs a fixed set of seeds; VELDRAN_KEY_PATH_SEEDS=first:count
// runs others. A failure names its seed and prints the smallest schedule that still fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/KeyEvent.h"
#include "console/KeyQueue.h"
#include "console/KeyWatcher.h"
#include "platform/common/KeyDecoder.h"

namespace veldran::platform {
namespace {

using namespace std::chrono_literals;
using console::QueuedKey;
using Clock = KeyDecoder::Clock;
using Ms = std::chrono::milliseconds;

constexpr Ms replyLimit = ReplyReader::replyLimit;

// A key as each keyboard mode sends it, and what it queues.
struct TypedKey {
  const char* name;
  std::string_view legacy;  // empty: the key sends nothing without the protocol
  std::string_view kittyPress;
  std::string_view kittyRelease;
  std::optional<QueuedKey> queued;
};

const TypedKey keys[] = {
    {"a", "a", "\x1b[97u", "\x1b[97;1:3u", QueuedKey{'a', 0}},
    {"c", "c", "\x1b[99u", "\x1b[99;1:3u", QueuedKey{'c', 0}},
    {"5", "5", "\x1b[53u", "\x1b[53;1:3u", QueuedKey{'5', 0}},
    {"m", "m", "\x1b[109u", "\x1b[109;1:3u", QueuedKey{'m', 0}},
    {"Enter", "\r", "\x1b[13u", "\x1b[13;1:3u", QueuedKey{13, 0}},
    {"Escape", "\x1b", "\x1b[27u", "\x1b[27;1:3u", QueuedKey{27, 0}},
    {"Up", "\x1b[A", "\x1b[A", "\x1b[1;1:3A", QueuedKey{0, 72}},
    {"F1", "\x1bOP", "\x1b[P", "\x1b[1;1:3P", QueuedKey{0, 59}},
    {"Shift", "", "\x1b[57441;2u", "\x1b[57441;1:3u", std::nullopt},
};
constexpr int escapeKey = 5;
constexpr int shiftKey = 8;
constexpr int keyCount = static_cast<int>(std::size(keys));

// The break key, Ctrl+\, in each mode.
constexpr std::string_view legacyBreak = "\x1c";
constexpr std::string_view kittyBreak = "\x1b[92;5u";
// The closing prompt's pause, after which it discards the keys typed so far.
constexpr Ms promptPause = 150ms;

// The pause chord, Ctrl+^ then n, in each mode.
constexpr std::string_view legacyChord = "\x1en";
constexpr std::string_view kittyChord = "\x1b[54;5u\x1b[110u";

// The replies, in the order every terminal sends them.
constexpr std::string_view keyboardReply = "\x1b[?0u";
constexpr std::string_view colorReply = "\x1bP1$r0;48:2::1:2:3m\x1b\\";
constexpr std::string_view cutColorReply = "\x1bP1$r0;48:2::1:2";
constexpr std::string_view attributesReply = "\x1b[?62;22c";
constexpr std::size_t cutReportLength = cutColorReply.size() - 2;  // after DCS
constexpr std::string_view reportBytes = "0123456789;:$rm";
constexpr std::size_t longestReport = 64;

struct Piece {
  Ms at;
  std::string bytes;
};

struct Unit {
  enum class Kind : std::uint8_t { Key, Release, Reply, Pause, Discard, Break };
  Kind kind = Kind::Key;
  Ms at{0};
  int key = 0;                // Key, Release; Pause: the key that ends it
  Ms split{0};                // Key: its first byte alone, the rest this much later
  Ms resumeAt{0};             // Pause: when the key that ends it comes
  bool attributes = false;    // Reply: the device attributes, which end what is owed
  bool cutShort = false;      // Reply: the report of the colours, cut short
  std::vector<Piece> pieces;  // Reply
  [[nodiscard]] Ms end() const {
    if (kind == Kind::Reply) return pieces.back().at;
    if (kind == Kind::Pause) return resumeAt;
    return at + split;
  }
};

struct Schedule {
  Ms escapeDelay{100};
  Ms link{0};  // from the keyboard protocol's reply to the terminal's first key in it
  std::vector<Unit> units;
};

std::string describe(const Schedule& schedule) {
  std::ostringstream out;
  out << "escape delay " << schedule.escapeDelay.count() << " ms, link " << schedule.link.count()
      << " ms\n";
  for (const Unit& unit : schedule.units) {
    out << "  " << unit.at.count() << " ms: ";
    switch (unit.kind) {
      case Unit::Kind::Key:
        out << "key " << keys[unit.key].name;
        if (unit.split > 0ms) out << " split by " << unit.split.count() << " ms";
        break;
      case Unit::Kind::Release:
        out << "release " << keys[unit.key].name;
        break;
      case Unit::Kind::Pause:
        out << "pause, ended by " << keys[unit.key].name << " at " << unit.resumeAt.count()
            << " ms";
        break;
      case Unit::Kind::Discard:
        out << "the closing prompt's discard";
        break;
      case Unit::Kind::Break:
        out << "the break key";
        break;
      case Unit::Kind::Reply:
        out << "reply";
        for (const Piece& piece : unit.pieces) {
          out << " [" << piece.at.count() << " ms:";
          for (const char c : piece.bytes) {
            if (c == '\x1b') {
              out << "ESC";
            } else {
              out << c;
            }
          }
          out << "]";
        }
        break;
    }
    out << "\n";
  }
  return out.str();
}

// --- Making schedules.

class Maker {
 public:
  explicit Maker(std::uint32_t seed) : random_(seed) {}

  Schedule make() {
    Schedule schedule;
    const Ms delays[] = {25ms, 100ms, 300ms};
    schedule.escapeDelay = delays[below(3)];
    schedule.link = Ms(below(200));
    std::vector<Unit> replies = replyUnits();
    const int keyUnits = 2 + below(14);
    bool paused = false;
    bool discarded = false;
    Ms t = Ms(below(50));
    std::size_t reply = 0;
    for (int i = 0; i < keyUnits || reply < replies.size(); ++i) {
      // A reply goes out whole (or in its pieces) when its time has come; keys only between.
      if (reply < replies.size() && (i >= keyUnits || replies[reply].at <= t)) {
        Unit& unit = replies[reply++];
        shiftTo(unit, std::max(unit.at, t));
        t = unit.end() + Ms(below(3));
        schedule.units.push_back(unit);
        continue;
      }
      Unit unit = nextKeyUnit(t, paused, discarded);
      t = unit.end() + gapAfter(unit, schedule.escapeDelay);
      schedule.units.push_back(unit);
      // The discard between a sequence's first byte and its rest.
      if (unit.kind == Unit::Kind::Key && unit.split >= 2ms && !discarded && below(3) == 0) {
        discarded = true;
        Unit discard;
        discard.kind = Unit::Kind::Discard;
        discard.at = unit.at + unit.split / 2;
        schedule.units.push_back(discard);
      }
    }
    return schedule;
  }

 private:
  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

  Ms gap() {
    switch (below(4)) {
      case 0:
        return Ms(below(3));
      case 1:
        return Ms(below(40));
      case 2:
        return Ms(50 + below(150));
      default:
        return Ms(200 + below(1000));
    }
  }

  // After an Escape nothing comes within the escape delay: that would be Alt with it. Nothing
  // comes at the very time of the discard.
  Ms gapAfter(const Unit& unit, Ms escapeDelay) {
    const Ms next = gap();
    if (unit.kind == Unit::Kind::Discard) return next + 1ms;
    if ((unit.kind == Unit::Kind::Key || unit.kind == Unit::Kind::Pause) && unit.key == escapeKey) {
      return std::max(next, escapeDelay + 1ms);
    }
    return next;
  }

  Unit nextKeyUnit(Ms t, bool& paused, bool& discarded) {
    Unit unit;
    unit.at = t;
    const int choice = below(20);
    if (choice == 0 && !paused) {
      // The pause: everything before it decoded, a step taking it, then its key.
      paused = true;
      unit.kind = Unit::Kind::Pause;
      unit.at = t + replyLimit + 100ms;
      unit.key = below(shiftKey);
      unit.resumeAt = unit.at + replyLimit + 100ms + Ms(below(300));
      return unit;
    }
    if (choice == 2 && !discarded) {
      // The break: the queue emptied at the step that takes it, then the closing prompt.
      discarded = true;
      paused = true;  // no pause after it: the program is ending
      unit.kind = Unit::Kind::Break;
      return unit;
    }
    if (choice == 1 && !discarded) {
      discarded = true;
      unit.kind = Unit::Kind::Discard;
      unit.at = t + 1ms + Ms(below(50));
      return unit;
    }
    if (choice <= 4) {
      unit.kind = Unit::Kind::Release;
      unit.key = below(keyCount);
      return unit;
    }
    unit.kind = Unit::Kind::Key;
    unit.key = below(keyCount);
    // A sequence split by a slow link, well within the escape delay.
    if (below(3) == 0) unit.split = Ms(below(12));
    return unit;
  }

  // A reply that starts after the limit is late: a late reply comes whole.
  static void shiftTo(Unit& unit, Ms at) {
    const Ms by = at - unit.at;
    unit.at = at;
    for (Piece& piece : unit.pieces) piece.at += by;
    if (unit.at < replyLimit) return;
    std::string whole;
    for (const Piece& piece : unit.pieces) whole += piece.bytes;
    unit.pieces = {{unit.at, whole}};
  }

  // Whole, split at any byte with gaps up to the reply limit, late, never, or cut short.
  std::vector<Unit> replyUnits() {
    enum Plan { Whole, Split, Late, Never, Cut };
    const auto plan = static_cast<Plan>(below(5));
    if (plan == Never) return {};
    const bool keyboardProtocol = below(3) != 0;
    const bool attributes = plan != Cut || below(2) == 0;
    std::vector<std::pair<std::string_view, bool>> texts;
    if (keyboardProtocol) texts.emplace_back(keyboardReply, false);
    texts.emplace_back(plan == Cut ? cutColorReply : colorReply, false);
    if (attributes) texts.emplace_back(attributesReply, true);
    Ms t = plan == Late ? replyLimit + Ms(below(2000)) : Ms(below(800));
    std::vector<Unit> units;
    for (const auto& [text, isAttributes] : texts) {
      Unit unit;
      unit.kind = Unit::Kind::Reply;
      unit.at = t;
      unit.attributes = isAttributes;
      unit.cutShort = text == cutColorReply;
      // Only a reply whose start comes while it is owed waits for its rest.
      const bool split = plan == Split && t < replyLimit;
      std::size_t from = 0;
      Ms pieceAt = t;
      while (from < text.size()) {
        std::size_t length = text.size() - from;
        if (split && below(2) == 0) length = 1 + below(static_cast<int>(length));
        unit.pieces.push_back({pieceAt, std::string(text.substr(from, length))});
        from += length;
        pieceAt += split ? Ms(below(900)) : 0ms;
      }
      t = unit.end() + Ms(below(100));
      units.push_back(unit);
    }
    return units;
  }

  std::mt19937 random_;
};

// --- Running a schedule.

struct Polled {
  QueuedKey key;
  bool afterTheDiscard;
};

class ScheduleRun {
 public:
  explicit ScheduleRun(const Schedule& schedule) : schedule_(schedule) {
    decoder_.setEscapeDelay(schedule.escapeDelay);
    decoder_.askedReplies({true, true, true}, start);
  }

  // What failed, or nothing.
  std::optional<std::string> go() {
    struct Feed {
      Ms at;
      std::size_t unit;
      int part;  // 0: a unit's first bytes; then the rest, a pause's key, a reply's pieces
    };
    std::vector<Feed> feeds;
    for (std::size_t i = 0; i < schedule_.units.size(); ++i) {
      const Unit& unit = schedule_.units[i];
      if (unit.kind == Unit::Kind::Reply) {
        for (std::size_t p = 0; p < unit.pieces.size(); ++p) {
          feeds.push_back({unit.pieces[p].at, i, static_cast<int>(p)});
        }
      } else {
        feeds.push_back({unit.at, i, 0});
        if (unit.kind == Unit::Kind::Key && unit.split > 0ms)
          feeds.push_back({unit.at + unit.split, i, 1});
        if (unit.kind == Unit::Kind::Pause) feeds.push_back({unit.resumeAt, i, 1});
      }
    }
    std::stable_sort(feeds.begin(), feeds.end(),
                     [](const Feed& a, const Feed& b) { return a.at < b.at; });
    kitty_.assign(schedule_.units.size(), false);
    for (const Feed& feed : feeds) {
      if (auto failure = passTimeTo(feed.at)) return failure;
      const Unit& unit = schedule_.units[feed.unit];
      if (unit.kind == Unit::Kind::Discard) {
        discard(feed.at);
        continue;
      }
      if (feed.part == 0) kitty_[feed.unit] = terminalSpeaksKitty(feed.at);
      const std::string bytes = bytesOf(unit, feed.part, kitty_[feed.unit]);
      if (bytes.empty()) continue;
      decoder_.feed(bytes, start + feed.at, events_);
      lastByte_ = feed.at;
      look(feed.at);
      if (auto failure = checkDeadline()) return failure;
    }
    // The bytes stop: the closing prompt's pause ends, everything held goes by its deadline.
    if (breakTakenAt_ && !discardAt_) {
      if (auto failure = passTimeTo(*breakTakenAt_ + promptPause)) return failure;
    }
    for (int round = 0; decoder_.hasPending(); ++round) {
      const std::optional<Clock::time_point> expiry = decoder_.pendingExpiry();
      if (!expiry) return "bytes are held without a deadline after the last byte";
      if (round == 8) return "bytes are still held after eight deadlines";
      now_ = std::max(now_, *expiry);
      decoder_.expire(now_, events_);
      look(std::chrono::duration_cast<Ms>(now_ - start));
    }
    return checkKeys();
  }

 private:
  static constexpr Clock::time_point start{};

  // Held bytes that fall due go first, then the closing prompt's discard when its pause ends,
  // as the prompt's wait takes what is due at its deadline before it returns.
  std::optional<std::string> passTimeTo(Ms at) {
    for (;;) {
      const std::optional<Clock::time_point> expiry = decoder_.pendingExpiry();
      const std::optional<Ms> promptEnds = breakTakenAt_ && !discardAt_
                                               ? std::optional<Ms>(*breakTakenAt_ + promptPause)
                                               : std::nullopt;
      if (expiry && *expiry < start + at && (!promptEnds || *expiry <= start + *promptEnds)) {
        now_ = std::max(now_, *expiry);
        decoder_.expire(now_, events_);
        look(std::chrono::duration_cast<Ms>(now_ - start));
        continue;
      }
      if (!promptEnds || *promptEnds > at) break;
      now_ = std::max(now_, start + *promptEnds);
      decoder_.expire(now_, events_);
      look(*promptEnds);
      discard(*promptEnds);
    }
    now_ = std::max(now_, start + at);
    decoder_.expire(now_, events_);
    look(at);
    return checkDeadline();
  }

  // Held bytes always have a deadline, and it is never further than the longest wait.
  std::optional<std::string> checkDeadline() const {
    if (!decoder_.hasPending()) return std::nullopt;
    const std::optional<Clock::time_point> expiry = decoder_.pendingExpiry();
    if (!expiry) return "bytes are held without a deadline";
    const Ms longest = std::max(schedule_.escapeDelay, replyLimit);
    if (*expiry > start + lastByte_ + longest) return "a deadline lies past the longest wait";
    return std::nullopt;
  }

  [[nodiscard]] bool terminalSpeaksKitty(Ms at) const {
    return kittySeen_ && at >= *kittySeen_ + schedule_.link;
  }

  static std::string bytesOf(const Unit& unit, int part, bool kitty) {
    const TypedKey& key = keys[unit.key];
    switch (unit.kind) {
      case Unit::Kind::Reply:
        return unit.pieces[static_cast<std::size_t>(part)].bytes;
      case Unit::Kind::Release:
        return kitty ? std::string(key.kittyRelease) : std::string();
      case Unit::Kind::Pause:
        if (part == 0) return std::string(kitty ? kittyChord : legacyChord);
        return std::string(kitty ? key.kittyPress : key.legacy);
      case Unit::Kind::Key: {
        const std::string_view bytes = kitty ? key.kittyPress : key.legacy;
        if (unit.split == 0ms) return std::string(bytes);
        return std::string(part == 0 ? bytes.substr(0, 1)
                                     : bytes.substr(std::min<std::size_t>(1, bytes.size())));
      }
      case Unit::Kind::Break:
        return std::string(kitty ? kittyBreak : legacyBreak);
      case Unit::Kind::Discard:
        break;
    }
    return {};
  }

  // What the console does at every look: the watcher takes the keys, the replies are acted on
  // (the protocol switched on at its reply), a step takes the requests, and the keys are polled
  // unless paused.
  void look(Ms at) {
    for (const console::KeyEvent& event : events_) watcher_.handle(event);
    events_.clear();
    if (decoder_.takeReplies().keyboardProtocol && !kittySeen_) {
      decoder_.setKittyProtocol(true);
      kittySeen_ = at;
    }
    for (std::uint32_t requests = watcher_.takeRequests(); requests != 0;
         requests = watcher_.takeRequests()) {
      if ((requests & console::pauseToggle) != 0) watcher_.setPaused(!watcher_.paused());
      if ((requests & console::breakRequest) != 0 && !breakTakenAt_) {
        breakTakenAt_ = at;
        queue_.clear();  // the break's discard
      }
    }
    // Nothing is polled while paused, nor in the closing prompt's pause.
    if (watcher_.paused() || (breakTakenAt_ && !discardAt_)) return;
    while (const std::optional<QueuedKey> key = queue_.pop()) {
      polled_.push_back({*key, discardAt_.has_value()});
    }
  }

  void discard(Ms at) {
    decoder_.discardHeld();
    queue_.clear();
    discardAt_ = at;
  }

  // The model: the keys that must arrive, before the discard and after it.
  std::optional<std::string> checkKeys() const {
    std::vector<QueuedKey> before;
    std::vector<QueuedKey> after;
    CutReport cut;
    for (std::size_t i = 0; i < schedule_.units.size(); ++i) {
      const Unit& unit = schedule_.units[i];
      const bool swallowed = cut.takes(unit, bytesOf(unit, 0, kitty_[i]), schedule_.escapeDelay);
      if (unit.kind == Unit::Kind::Reply && unit.cutShort) cut.open(unit, schedule_.escapeDelay);
      if (unit.kind != Unit::Kind::Key || swallowed || !keys[unit.key].queued) continue;
      if (keys[unit.key].legacy.empty() && !kitty_[i]) continue;  // sent nothing
      (discardAt_ && unit.at < *discardAt_ ? before : after).push_back(*keys[unit.key].queued);
    }
    std::vector<QueuedKey> polledBefore;
    std::vector<QueuedKey> polledAfter;
    for (const Polled& p : polled_) {
      (!discardAt_ || p.afterTheDiscard ? polledAfter : polledBefore).push_back(p.key);
    }
    const bool prefix = polledBefore.size() <= before.size() &&
                        std::equal(polledBefore.begin(), polledBefore.end(), before.begin());
    if (!prefix || polledAfter != after) {
      return "the keys polled are not the keys typed: polled " + text(polledBefore) + " | " +
             text(polledAfter) + ", typed " + text(before) + " | " + text(after);
    }
    return std::nullopt;
  }

  // A report of the colours cut short swallows the bytes a report holds that come before its
  // wait is over, up to the longest report; any other byte, and every ESC, ends it.
  struct CutReport {
    bool isOpen = false;
    Ms lastByte{0};
    Ms wait{0};
    std::size_t length = 0;

    void open(const Unit& unit, Ms escapeDelay) {
      isOpen = true;
      lastByte = unit.end();
      // Owed when it began: the device attributes' reply comes after it.
      wait = unit.at < replyLimit ? std::max(escapeDelay, replyLimit) : escapeDelay;
      length = cutReportLength;
    }

    bool takes(const Unit& unit, const std::string& bytes, Ms /*escapeDelay*/) {
      if (!isOpen || unit.kind == Unit::Kind::Discard) return false;
      if (unit.at >= lastByte + wait) isOpen = false;
      if (!isOpen || bytes.empty()) return false;
      const char first = bytes.front();
      if (first == '\x1b' || reportBytes.find(first) == std::string_view::npos ||
          length == longestReport || unit.kind == Unit::Kind::Pause) {
        isOpen = false;
        return false;
      }
      ++length;
      lastByte = unit.at;
      return true;
    }
  };

  static std::string text(const std::vector<QueuedKey>& list) {
    std::string out = "{";
    for (const QueuedKey& key : list) {
      out += " " + std::to_string(key.character) + "/" + std::to_string(key.extendedCode);
    }
    return out + " }";
  }

  const Schedule& schedule_;
  KeyDecoder decoder_;
  console::KeyQueue queue_;
  console::KeyWatcher watcher_{queue_};
  std::vector<console::KeyEvent> events_;
  std::vector<Polled> polled_;
  std::vector<bool> kitty_;  // how each unit's key was sent
  std::optional<Ms> kittySeen_;
  std::optional<Ms> discardAt_;
  std::optional<Ms> breakTakenAt_;
  Clock::time_point now_ = start;
  Ms lastByte_{0};
};

// Drops units while the schedule still fails, one at a time: the smallest that fails.
Schedule shrink(Schedule schedule) {
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (std::size_t i = 0; i < schedule.units.size(); ++i) {
      Schedule candidate = schedule;
      candidate.units.erase(candidate.units.begin() + static_cast<std::ptrdiff_t>(i));
      if (ScheduleRun(candidate).go()) {
        schedule = candidate;
        smaller = true;
        break;
      }
    }
  }
  return schedule;
}

struct SeedRange {
  std::uint32_t first = 1;
  std::uint32_t count = 20000;
};

SeedRange seedsToRun() {
  const char* setting = std::getenv("VELDRAN_KEY_PATH_SEEDS");
  if (setting == nullptr) return {};
  const std::string text(setting);
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return {};
  return {static_cast<std::uint32_t>(std::stoul(text.substr(0, colon))),
          static_cast<std::uint32_t>(std::stoul(text.substr(colon + 1)))};
}

TEST(KeyPathProperty, EverySchedulesKeysArriveAndNothingIsHeldPastItsDeadline) {
  const SeedRange seeds = seedsToRun();
  int failures = 0;
  for (std::uint32_t seed = seeds.first; seed < seeds.first + seeds.count && failures < 3; ++seed) {
    const Schedule schedule = Maker(seed).make();
    if (!ScheduleRun(schedule).go()) continue;
    ++failures;
    const Schedule smallest = shrink(schedule);
    ADD_FAILURE() << "seed " << seed << ": " << *ScheduleRun(smallest).go()
                  << "\nthe smallest schedule that fails:\n"
                  << describe(smallest);
  }
}

// The table's bytes are the keys they stand for, in either mode.
TEST(KeyPathProperty, TheKeysDecodeAsTheModelHasThem) {
  for (const TypedKey& key : keys) {
    SCOPED_TRACE(key.name);
    for (const bool kitty : {false, true}) {
      KeyDecoder decoder;
      decoder.setKittyProtocol(kitty);
      std::vector<console::KeyEvent> events;
      decoder.feed(kitty ? key.kittyPress : key.legacy, events);
      decoder.flushPending(events);
      console::KeyQueue queue;
      console::KeyWatcher watcher(queue);
      for (const console::KeyEvent& event : events) watcher.handle(event);
      EXPECT_EQ(queue.pop(), key.queued) << (kitty ? "kitty" : "legacy");
    }
  }
}

}  // namespace
}  // namespace veldran::platform
