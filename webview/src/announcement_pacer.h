#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace orvanta::webview {

// What the page asks a screen reader to say without moving the focus: the
// new text of one of its live regions, or the new value of the control that
// has the focus.
struct Announcement {
    enum class Urgency {
        // The focused control's value changed under the moderator's keys.
        FocusedValue,
        // An assertive live region (an alert, say): said before polite ones.
        Assertive,
        // A polite live region (a status, a log).
        Polite,
    };
    // Where it comes from: a live region of the page, or the focused control.
    // A newer announcement from the same source replaces one not yet said.
    int source = 0;
    QString text;
    Urgency urgency = Urgency::Polite;
};

// Decides when each announcement is said, so that a page that changes a live
// region many times a second neither floods the screen reader nor makes it
// fall behind: the screen reader speaks one announcement at a time and each
// new one cuts the one before short. Changes that come while an
// announcement waits replace it (only the newest text of a source is said);
// at least a gap passes after one announcement before the next, shorter for
// the more urgent ones. Nothing is said twice for one change.
class AnnouncementPacer {
public:
    using Clock = std::chrono::steady_clock;

    // How long after the previous announcement one of this urgency may follow.
    static constexpr std::chrono::milliseconds gapBefore(Announcement::Urgency urgency) {
        switch (urgency) {
            case Announcement::Urgency::FocusedValue:
                return std::chrono::milliseconds(0);
            case Announcement::Urgency::Assertive:
                return std::chrono::milliseconds(300);
            case Announcement::Urgency::Polite:
                break;
        }
        return std::chrono::milliseconds(1200);
    }
    // Sources waiting at most; beyond it the oldest polite one is dropped.
    static constexpr std::size_t kMaxWaiting = 8;
    // Longer texts are cut here: a region that fills with a whole page says
    // its beginning.
    static constexpr int kMaxLength = 400;

    // Takes a change; empty texts (a region emptied) are not said.
    void add(Announcement announcement);
    // The screen reader was just told something else (where the focus went):
    // the gaps count from now, so that a polite announcement does not cut
    // that short.
    void heardOther(Clock::time_point now) { lastSaid_ = now; }
    // The announcement to say now, taken out, or nothing.
    std::optional<Announcement> takeDue(Clock::time_point now);
    // When to ask again; nothing when none waits.
    std::optional<Clock::time_point> nextDue() const;
    bool idle() const { return waiting_.empty(); }
    // Forgets what waits, as when the page goes.
    void clear() { waiting_.clear(); }

private:
    std::vector<Announcement>::const_iterator mostUrgent() const;

    std::vector<Announcement> waiting_;
    std::optional<Clock::time_point> lastSaid_;
};

}  // namespace orvanta::webview
