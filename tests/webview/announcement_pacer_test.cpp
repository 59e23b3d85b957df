// When the page's announcements are said: one at a time, the newest text of
// each source, urgent ones first, never flooding the screen reader.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "announcement_pacer.h"

namespace orvanta::webview {
namespace {

using namespace std::chrono_literals;
using Clock = AnnouncementPacer::Clock;
using Urgency = Announcement::Urgency;

constexpr Clock::time_point kStart{std::chrono::seconds(1000)};

// What the pacer says when asked at each step from `start` to `end`, the
// way the display's timer asks it.
std::vector<QString> drain(AnnouncementPacer& pacer, Clock::time_point start, Clock::time_point end,
                           std::chrono::milliseconds step = 10ms) {
    std::vector<QString> said;
    for (Clock::time_point now = start; now <= end; now += step) {
        while (const auto due = pacer.takeDue(now)) {
            said.push_back(due->text);
        }
    }
    return said;
}

TEST(AnnouncementPacer, SaysWhatWaitsInTurn) {
    struct Case {
        const char* name;
        std::vector<Announcement> added;
        std::vector<QString> said;
    };
    const std::vector<Case> cases = {
        {"one change is said once", {{1, "Report sent", Urgency::Polite}}, {"Report sent"}},
        {"a newer text of a region replaces the one waiting",
         {{1, "Saving", Urgency::Polite}, {1, "Saved", Urgency::Polite}},
         {"Saved"}},
        {"an emptied region takes back what it had not said",
         {{1, "Saving", Urgency::Polite}, {1, "", Urgency::Polite}},
         {}},
        {"assertive before polite, whatever came first",
         {{1, "Report sent", Urgency::Polite}, {2, "Fire alarm", Urgency::Assertive}},
         {"Fire alarm", "Report sent"}},
        {"the focused control's value before the regions",
         {{1, "Report sent", Urgency::Polite}, {0, "Illness", Urgency::FocusedValue}},
         {"Illness", "Report sent"}},
        {"two regions, each said",
         {{1, "First", Urgency::Polite}, {2, "Second", Urgency::Polite}},
         {"First", "Second"}},
        {"white space is read as one space", {{1, "  Report\n\tsent  ", Urgency::Polite}}, {"Report sent"}},
        {"white space alone says nothing", {{1, " \n ", Urgency::Polite}}, {}},
    };
    for (const Case& c : cases) {
        AnnouncementPacer pacer;
        for (const Announcement& added : c.added) {
            pacer.add(added);
        }
        EXPECT_EQ(drain(pacer, kStart, kStart + 10s), c.said) << c.name;
        EXPECT_TRUE(pacer.idle()) << c.name;
    }
}

TEST(AnnouncementPacer, LeavesAGapAfterEachAnnouncement) {
    AnnouncementPacer pacer;
    pacer.add({1, "First", Urgency::Polite});
    ASSERT_TRUE(pacer.takeDue(kStart));
    pacer.add({2, "Second", Urgency::Polite});
    pacer.add({3, "Alarm", Urgency::Assertive});
    // The assertive one waits its shorter gap; the polite one its longer one.
    EXPECT_EQ(pacer.nextDue(), kStart + AnnouncementPacer::gapBefore(Urgency::Assertive));
    EXPECT_FALSE(pacer.takeDue(kStart + AnnouncementPacer::gapBefore(Urgency::Assertive) - 1ms));
    EXPECT_EQ(pacer.takeDue(kStart + AnnouncementPacer::gapBefore(Urgency::Assertive))->text, "Alarm");
    const auto second = kStart + AnnouncementPacer::gapBefore(Urgency::Assertive);
    EXPECT_EQ(pacer.nextDue(), second + AnnouncementPacer::gapBefore(Urgency::Polite));
    EXPECT_FALSE(pacer.takeDue(second + AnnouncementPacer::gapBefore(Urgency::Polite) - 1ms));
    EXPECT_EQ(pacer.takeDue(second + AnnouncementPacer::gapBefore(Urgency::Polite))->text, "Second");
    EXPECT_FALSE(pacer.nextDue());
    // The focused control's value follows at once.
    pacer.add({0, "Illness", Urgency::FocusedValue});
    EXPECT_EQ(pacer.takeDue(second + AnnouncementPacer::gapBefore(Urgency::Polite))->text, "Illness");
}

TEST(AnnouncementPacer, LetsTheFocusBeSaidFirst) {
    // The screen reader was just told where the focus went: a polite
    // announcement waits its gap after that, the focused control's value
    // does not.
    AnnouncementPacer pacer;
    pacer.heardOther(kStart);
    pacer.add({1, "Report sent", Urgency::Polite});
    EXPECT_FALSE(pacer.takeDue(kStart));
    EXPECT_EQ(pacer.nextDue(), kStart + AnnouncementPacer::gapBefore(Urgency::Polite));
    pacer.add({0, "Illness", Urgency::FocusedValue});
    EXPECT_EQ(pacer.takeDue(kStart)->text, "Illness");
}

TEST(AnnouncementPacer, KeepsUpWithARegionThatChangesManyTimesASecond) {
    // Fifty changes a second for three seconds, each a text of its own.
    AnnouncementPacer pacer;
    std::vector<QString> said;
    Clock::time_point now = kStart;
    for (int change = 1; change <= 150; ++change, now += 20ms) {
        pacer.add({1, QStringLiteral("Tick %1").arg(change), Urgency::Polite});
        while (const auto due = pacer.takeDue(now)) {
            said.push_back(due->text);
        }
    }
    const std::vector<QString> rest = drain(pacer, now, now + 5s);
    said.insert(said.end(), rest.begin(), rest.end());
    // At most one a gap, the last change among them, and no change twice.
    EXPECT_LE(said.size(), 3s / AnnouncementPacer::gapBefore(Urgency::Polite) + 2);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Tick 150");
    EXPECT_EQ(std::set<QString>(said.begin(), said.end()).size(), said.size());
}

TEST(AnnouncementPacer, BoundsWhatWaits) {
    AnnouncementPacer pacer;
    ASSERT_TRUE(pacer.takeDue(kStart) == std::nullopt);
    pacer.add({100, "Said at once", Urgency::Polite});
    ASSERT_TRUE(pacer.takeDue(kStart));
    pacer.add({50, "Alarm", Urgency::Assertive});
    for (int region = 1; region <= static_cast<int>(AnnouncementPacer::kMaxWaiting) + 3; ++region) {
        pacer.add({region, QStringLiteral("Region %1").arg(region), Urgency::Polite});
    }
    const std::vector<QString> said = drain(pacer, kStart, kStart + 60s);
    ASSERT_EQ(said.size(), AnnouncementPacer::kMaxWaiting);
    // The alarm stays; the oldest polite ones made way for the newest.
    EXPECT_EQ(said.front(), "Alarm");
    EXPECT_EQ(said.back(), QStringLiteral("Region %1").arg(AnnouncementPacer::kMaxWaiting + 3));
    EXPECT_EQ(said[1], QStringLiteral("Region %1").arg(5));
}

TEST(AnnouncementPacer, CutsAWholePageShort) {
    AnnouncementPacer pacer;
    pacer.add({1, QString(5000, QLatin1Char('x')), Urgency::Polite});
    const auto said = pacer.takeDue(kStart);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text.size(), AnnouncementPacer::kMaxLength);
    EXPECT_EQ(said->text.back(), QChar(0x2026));
}

}  // namespace
}  // namespace orvanta::webview
