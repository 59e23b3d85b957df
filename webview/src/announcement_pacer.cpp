/*
 * Queues what a page wants spoken and hands it out one piece at a time, with a gap between pieces.
 * The queue holds at most one entry per source, in order of arrival, and the choice by urgency is
 * made only on the way out. It has no timer of its own, so the owner asks nextDue when to call
 * takeDue again.
 */
#include "announcement_pacer.h"

#include <algorithm>

namespace orvanta::webview {

void AnnouncementPacer::add(Announcement announcement) {
    announcement.text = announcement.text.simplified();
    if (announcement.text.size() > kMaxLength) {
        // A text of 401 characters keeps its first 399 and gains the ellipsis, which makes exactly
        // 400.
        announcement.text = announcement.text.left(kMaxLength - 1) + QChar(0x2026);
    }
    const auto same = std::find_if(waiting_.begin(), waiting_.end(), [&](const Announcement& waiting) {
        return waiting.source == announcement.source;
    });
    if (announcement.text.isEmpty()) {
        // An emptied region takes back what it had not said yet.
        if (same != waiting_.end()) {
            waiting_.erase(same);
        }
        return;
    }
    // The newer text keeps the old one's place in the queue, but brings its own urgency.
    if (same != waiting_.end()) {
        *same = std::move(announcement);
        return;
    }
    if (waiting_.size() >= kMaxWaiting) {
        const auto oldestPolite = std::find_if(
            waiting_.begin(), waiting_.end(),
            [](const Announcement& waiting) { return waiting.urgency == Announcement::Urgency::Polite; });
        // With eight waiting and none polite, a new polite one is turned away; a more urgent one
        // pushes out the front entry, whatever its urgency.
        if (oldestPolite == waiting_.end() && announcement.urgency == Announcement::Urgency::Polite) {
            return;
        }
        waiting_.erase(oldestPolite == waiting_.end() ? waiting_.begin() : oldestPolite);
    }
    waiting_.push_back(std::move(announcement));
}

std::vector<Announcement>::const_iterator AnnouncementPacer::mostUrgent() const {
    // The first of the most urgent kind: urgency first, then arrival.
    return std::min_element(waiting_.begin(), waiting_.end(),
                            [](const Announcement& a, const Announcement& b) {
                                return static_cast<int>(a.urgency) < static_cast<int>(b.urgency);
                            });
}

std::optional<AnnouncementPacer::Clock::time_point> AnnouncementPacer::nextDue() const {
    if (waiting_.empty()) {
        return std::nullopt;
    }
    const auto next = mostUrgent();
    if (!lastSaid_) {
        return Clock::time_point::min();
    }
    // The gap belongs to the next announcement, so the due time can move forward: a polite one
    // waits 1200 ms, but an assertive one arriving meanwhile is due at 300 ms.
    return *lastSaid_ + gapBefore(next->urgency);
}

std::optional<Announcement> AnnouncementPacer::takeDue(Clock::time_point now) {
    const std::optional<Clock::time_point> due = nextDue();
    if (!due || now < *due) {
        return std::nullopt;
    }
    const auto next = mostUrgent();
    // Copied before the erase, which invalidates the iterator.
    Announcement said = *next;
    waiting_.erase(next);
    lastSaid_ = now;
    return said;
}

}  // namespace orvanta::webview
