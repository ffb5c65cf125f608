/*
 * Works out what a box, its border and the art look like at a given progress of a recall. The
 * functions keep no state: each builds its result from the two ends and a progress value. Numbers
 * are interpolated and rounded to whole values, while flags and sources cannot be blended and
 * switch at a set moment, mostly the midpoint. drawnPose eases progress itself, boxBorderAt
 * expects the eased value from its caller, and artAt and borderAt move linearly.
 */
#include "recall/motion.hpp"

#include <algorithm>
#include <cmath>

namespace orbitcast {

namespace {

constexpr double kFrameHalfWidth = 1600;
constexpr double kFrameHalfHeight = 900;

double interpolate(double from, double to, double f) {
    return roundHalfUp(from + (to - from) * f);
}

// The value is already whole when it is cast, so the cast drops no fraction.
int between(int from, int to, double f) {
    return static_cast<int>(interpolate(from, to, f));
}

constexpr int kFullCircle = 3600;

} // namespace

double ease(double p, std::string_view easing) {
    if (easing == "linear") {
        return p;
    }
    double n = 3;
    if (easing == "ease-in-out-quadratic") {
        n = 2;
    } else if (easing == "ease-in-out-quartic") {
        n = 4;
    } else if (easing == "ease-in-out-quintic") {
        n = 5;
    }
    if (p < 0.5) {
        return std::pow(2, n - 1) * std::pow(p, n);
    }
    return 1 - std::pow(2 - 2 * p, n) / 2;
}

Box offscreenTarget(const Box& pose, std::string_view behavior, bool scale) {
    // Half the frame plus half the box, so that the box's inner edge meets the frame's edge. At
    // size 500, k is 1.5 and the centre goes to 2400: 1600 for the frame and 800 for the box.
    // Crops are not taken into account.
    const double k = 1 + pose.size / 1000;
    const double left = -kFrameHalfWidth * k;
    const double right = kFrameHalfWidth * k;
    const double top = kFrameHalfHeight * k;
    const double bottom = -kFrameHalfHeight * k;
    // A box exactly on an axis counts as right or top.
    const double sideX = pose.x < 0 ? left : right;
    const double sideY = pose.y < 0 ? bottom : top;
    // Distances are compared as shares of the frame's half size, because the frame is wider than
    // high. At x 800, y 500 the shares are 0.5 and 0.56, so the box leaves vertically. A tie goes
    // vertical too, which sends a centred box out at the top.
    const bool sideways = std::fabs(pose.x / kFrameHalfWidth) > std::fabs(pose.y / kFrameHalfHeight);

    // Starts as a copy, so a behaviour that matches none of the names below leaves the position
    // unchanged.
    Box target = pose;
    auto place = [&](double x, double y) {
        target.x = x;
        target.y = y;
    };
    if (behavior == "top-left") {
        place(left, top);
    } else if (behavior == "top-centre") {
        place(0, top);
    } else if (behavior == "top-right") {
        place(right, top);
    } else if (behavior == "bottom-left") {
        place(left, bottom);
    } else if (behavior == "bottom-centre") {
        place(0, bottom);
    } else if (behavior == "bottom-right") {
        place(right, bottom);
    } else if (behavior == "left-centre") {
        place(left, 0);
    } else if (behavior == "right-centre") {
        place(right, 0);
    } else if (behavior == "left") {
        place(left, pose.y);
    } else if (behavior == "right") {
        place(right, pose.y);
    } else if (behavior == "top") {
        place(pose.x, top);
    } else if (behavior == "bottom") {
        place(pose.x, bottom);
    } else if (behavior == "nearest-edge") {
        sideways ? place(sideX, pose.y) : place(pose.x, sideY);
    } else if (behavior == "nearest-corner") {
        place(sideX, sideY);
    } else if (behavior == "nearest-centre") {
        sideways ? place(sideX, 0) : place(0, sideY);
    }
    if (scale) {
        target.size = kSmallestSize;
    }
    return target;
}

Box drawnPose(const Box& from, const Box& to, std::string_view easing, bool zeroScaleSwap, double p) {
    Box start = from;
    Box end = to;
    double f = 0;
    // Each half of a swap runs through the whole easing curve. Up to the midpoint both ends are
    // `from` except for size, so the box shrinks in place. After it the box starts at the old
    // place at the smallest size, and travels to `to` while growing.
    if (!zeroScaleSwap) {
        f = ease(p, easing);
    } else if (p <= 0.5) {
        f = ease(2 * p, easing);
        end = from;
        end.size = kSmallestSize;
    } else {
        f = ease(2 * (p - 0.5), easing);
        start.size = kSmallestSize;
    }
    // The id and the border are not interpolated here and stay those of `from`.
    Box drawn = from;
    // A box that appears or disappears has to be visible on the way, so it is enabled until the
    // end if either end is.
    drawn.enabled = p >= 1 ? to.enabled : (from.enabled || to.enabled);
    // In a swap the source changes at p = 0.5, just when the box has its smallest size.
    drawn.source = p >= 0.5 ? to.source : from.source;
    drawn.x = interpolate(start.x, end.x, f);
    drawn.y = interpolate(start.y, end.y, f);
    drawn.size = interpolate(start.size, end.size, f);
    drawn.cropTop = interpolate(start.cropTop, end.cropTop, f);
    drawn.cropRight = interpolate(start.cropRight, end.cropRight, f);
    drawn.cropBottom = interpolate(start.cropBottom, end.cropBottom, f);
    drawn.cropLeft = interpolate(start.cropLeft, end.cropLeft, f);
    return drawn;
}

bool showsSame(const Box& a, const Box& b) {
    if (a.enabled != b.enabled) {
        return false;
    }
    if (!a.enabled) {
        return true;
    }
    // A border missing on either side does not count as a difference.
    return a.source == b.source && a.x == b.x && a.y == b.y && a.size == b.size && a.cropTop == b.cropTop &&
           a.cropRight == b.cropRight && a.cropBottom == b.cropBottom && a.cropLeft == b.cropLeft &&
           (!a.border || !b.border || *a.border == *b.border);
}

int angleAt(int from, int to, double f) {
    // Brings the way into -1799 to 1800, which takes at most one turn when both angles are within
    // 0 to 3599. From 3500 to 100, -3400 becomes 200; exactly opposite angles give 1800, never
    // -1800, and so go up.
    int way = to - from;
    if (way > kFullCircle / 2) {
        way -= kFullCircle;
    } else if (way <= -kFullCircle / 2) {
        way += kFullCircle;
    }
    const int angle = static_cast<int>(roundHalfUp(from + way * f));
    // In C++ the remainder of a negative number is negative or zero, so a full circle is added
    // before the second remainder. From 100 to 3500 at f = 0.75 the angle is -50, which becomes
    // 3550.
    return ((angle % kFullCircle) + kFullCircle) % kFullCircle;
}

Art artAt(const Art& from, const Art& to, double p) {
    if (p >= 1) {
        return to;
    }
    // The nearer end supplies whatever is not overwritten below, so a new numeric member of Art
    // would jump at the midpoint until it is added here.
    Art art = p >= 0.5 ? to : from;
    art.clip = between(from.clip, to.clip, p);
    art.gain = between(from.gain, to.gain, p);
    return art;
}

Border borderAt(const Border& from, const Border& to, double p) {
    if (p >= 1) {
        return to;
    }
    Border border = p >= 0.5 ? to : from;
    // The numbers that blend in a straight line. The two angles are kept out of the list, because
    // a straight line from 3500 to 100 would go the long way round.
    for (int Border::*field : {&Border::outerWidth, &Border::innerWidth, &Border::outerSoftness,
                               &Border::innerSoftness, &Border::bevelSoftness, &Border::bevelPosition,
                               &Border::saturation, &Border::luma, &Border::lightSourceAltitude}) {
        border.*field = between(from.*field, to.*field, p);
    }
    border.hue = angleAt(from.hue, to.hue, p);
    border.lightSourceDirection = angleAt(from.lightSourceDirection, to.lightSourceDirection, p);
    return border;
}

// Takes both kinds of progress: p decides the switch and the end, f places the numbers. From p = 1
// on the result is exactly `to`, whatever f is.
BoxBorder boxBorderAt(const BoxBorder& from, const BoxBorder& to, double p, double f) {
    if (p >= 1) {
        return to;
    }
    BoxBorder border = p >= 0.5 ? to : from;
    for (int BoxBorder::*field : {&BoxBorder::outerVertical, &BoxBorder::outerHorizontal,
                                  &BoxBorder::innerLeft, &BoxBorder::innerRight, &BoxBorder::innerTop,
                                  &BoxBorder::innerBottom, &BoxBorder::saturation, &BoxBorder::luma}) {
        border.*field = between(from.*field, to.*field, f);
    }
    border.hue = angleAt(from.hue, to.hue, f);
    return border;
}

} // namespace orbitcast
