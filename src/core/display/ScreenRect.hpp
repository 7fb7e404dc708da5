/*
 * A plain rectangle with an overlap test and member-wise equality.
 */
#pragma once

namespace corvane {

// A rectangle in root-window pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool intersects(const ScreenRect& other) const {
        // Edges are exclusive: {0,0,10,10} and {10,0,5,5} touch but do not intersect.
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

}  // namespace corvane
