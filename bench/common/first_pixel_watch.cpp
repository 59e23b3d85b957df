/*
 * Times a program's first frame by reading single pixels of the X root window until none of the
 * watched ones is black. The constructor connects, start() runs the polling loop on its own
 * thread, and stop() joins that thread and hands over what it saw. The poller writes the sight and
 * the caller reads it only after the join, so the sight needs no lock.
 */
#include "first_pixel_watch.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace orvanta::bench {

FirstPixelWatch::FirstPixelWatch(const QString& display, std::vector<Point> points)
    : points_(std::move(points)) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect() returns an object even on failure, and it must still be released.
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The display name may choose a screen: ":0.1" gives screenNumber 1, so the iterator moves on
    // once, to the second root.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = screens.data->root;
}

FirstPixelWatch::~FirstPixelWatch() {
    // The poller uses the connection, so it must have ended before the disconnect.
    stop();
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

std::optional<std::vector<unsigned>> FirstPixelWatch::coloursNow() {
    // All requests first, then the replies: one round trip for every point.
    std::vector<xcb_get_image_cookie_t> cookies;
    cookies.reserve(points_.size());
    for (const Point& point : points_) {
        cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                        static_cast<int16_t>(point.x), static_cast<int16_t>(point.y), 1, 1,
                                        ~0u));
    }
    std::vector<unsigned> colours;
    bool complete = true;
    for (const xcb_get_image_cookie_t cookie : cookies) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, nullptr);
        if (reply == nullptr || xcb_get_image_data_length(reply) < 4) {
            // No early return here: the replies still to come must be collected and freed as well.
            // One failed point voids the whole look, since colours must match the points in order.
            complete = false;
        } else {
            unsigned pixel = 0;
            std::memcpy(&pixel, xcb_get_image_data(reply), sizeof pixel);
            // Drops the unused top byte, so 0xFF102030 becomes 0x102030 and black is 0 whatever
            // that byte holds.
            colours.push_back(pixel & 0xFFFFFFu);
        }
        std::free(reply);
    }
    if (!complete) {
        return std::nullopt;
    }
    return colours;
}

bool FirstPixelWatch::allBlack() {
    if (connection_ == nullptr) {
        // False also means "could not tell", here and when a pixel cannot be read.
        return false;
    }
    const auto colours = coloursNow();
    if (!colours) {
        return false;
    }
    for (const unsigned colour : *colours) {
        if (colour != 0) {
            return false;
        }
    }
    return true;
}

QImage FirstPixelWatch::pictureOf(QRect area) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), ~0u),
        nullptr);
    QImage picture;
    // A 24-bit display hands out 32 bits a pixel, as QImage's RGB32 holds them.
    if (reply != nullptr &&
        xcb_get_image_data_length(reply) == static_cast<int>(area.width() * area.height() * 4)) {
        // QImage only wraps the reply's memory here; copy() gives the picture its own pixels
        // before the reply is freed.
        picture = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                         QImage::Format_RGB32)
                      .copy();
    }
    std::free(reply);
    return picture;
}

void FirstPixelWatch::start(const QElapsedTimer& clock, QRect pictureArea) {
    // Ends an earlier watch first, because assigning to a thread that is still joinable terminates
    // the program. The clock is captured by reference and must stay alive until stop() returns.
    stop();
    stopping_ = false;
    seen_ = false;
    poller_ = std::thread([this, &clock, pictureArea] {
        while (!stopping_) {
            const qint64 asked = clock.nsecsElapsed();
            const auto colours = coloursNow();
            if (colours &&
                std::none_of(colours->begin(), colours->end(), [](unsigned c) { return c == 0; })) {
                // The frame arrived between the last look and this one's
                // question: take the question's time.
                sight_ = Sight{asked, *colours, {}};
                if (!pictureArea.isEmpty()) {
                    sight_.picture = pictureOf(pictureArea);
                }
                // Set last, so that seen() turns true only once the sight and its picture are
                // complete.
                seen_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
}

std::optional<FirstPixelWatch::Sight> FirstPixelWatch::stop() {
    stopping_ = true;
    // Not joinable before the first start() or after an earlier stop(); a repeated stop() returns
    // the same sight again.
    if (poller_.joinable()) {
        poller_.join();
    }
    if (!seen_) {
        return std::nullopt;
    }
    return sight_;
}

}  // namespace orvanta::bench
