/*
 * Checks a slider model with two thumbs that holds a left and a right value between a minimum and
 * a maximum and sends integer codes to a notifier. SetMinMax and SetRange correct values that lie
 * outside. Layout turns the values into pixels for a given size, and Press, Move and ArrowKey work
 * on that geometry, so a layout comes before them here. Recorder collects the codes so that their
 * number and order can be compared.
 */
#include "ui/controls/RangeSliderModel.h"

#include <gtest/gtest.h>

#include <vector>

using controls::RangeSliderModel;
using Part = RangeSliderModel::Part;

namespace {

// A model that records every notification code.
struct Recorder {
    RangeSliderModel m;
    std::vector<int> codes;
    Recorder() {
        m.SetNotifier([this](int c) { codes.push_back(c); });
    }
};

}  // namespace

TEST(RangeSliderModel, SetMinMaxOrdersTheEnds) {
    Recorder r;
    r.m.SetMinMax(10, 2);
    EXPECT_EQ(r.m.Min(), 2);
    EXPECT_EQ(r.m.Max(), 10);
}

TEST(RangeSliderModel, Corrections) {
    struct Case {
        double min, max, left, right;
        double wantLeft, wantRight;
        std::vector<int> codes;
        const char* why;
    } cases[] = {
        {0, 10, 5, 20, 5, 10, {2}, "right beyond max is pulled back, one code-2 notification"},
        {0, 10, -3, 4, 0, 4, {1}, "left below min"},
        {0, 10, -5, -2, 0, 0, {1, 2}, "both below: left onto min, then right onto left"},
        {0, 10, 12, 15, 10, 10, {2, 1}, "both above: right onto max, then left onto right"},
        {0, 10, -1, 11, 0, 10, {1, 2}, "both ends out"},
        {0, 10, 2, 8, 2, 8, {}, "inside: no notification"},
        {0, 10, 7, 3, 7, 3, {}, "no reordering of an inverted pair inside the range"},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.m.SetMinMax(c.min, c.max);
        // SetMinMax notifies too when it has to move a thumb, so its codes are dropped before
        // SetRange is measured.
        r.codes.clear();
        r.m.SetRange(c.left, c.right);
        EXPECT_EQ(r.m.Left(), c.wantLeft) << c.why;
        EXPECT_EQ(r.m.Right(), c.wantRight) << c.why;
        // The order of the codes matters: for -5 and -2 the left goes to 0 first and the right,
        // now below it, follows; for 12 and 15 the right is pulled to 10 first.
        EXPECT_EQ(r.codes, c.codes) << c.why;
    }
}

TEST(RangeSliderModel, SetMinMaxCorrectsTheThumbs) {
    Recorder r;
    r.m.SetMinMax(0, 100);
    r.m.SetRange(10, 90);
    r.codes.clear();
    r.m.SetMinMax(20, 50);  // both thumbs now outside on different sides
    EXPECT_EQ(r.m.Left(), 20);
    EXPECT_EQ(r.m.Right(), 50);
    EXPECT_EQ(r.codes, (std::vector<int>{1, 2}));
}

TEST(RangeSliderModel, NotificationSeesTheCorrectedValue) {
    RangeSliderModel m;
    // The start value lies outside the range, so a notifier that did not run would fail the check.
    // A new model's maximum is 1, which cuts 3.0 to 1.0.
    double seenRight = -1;
    m.SetNotifier([&](int) { seenRight = m.Right(); });
    m.SetRange(0.5, 3.0);
    EXPECT_EQ(seenRight, 1.0);
}

TEST(RangeSliderModel, Geometry) {
    RangeSliderModel m;
    m.SetMinMax(0, 100);
    m.SetRange(25, 75);
    const auto& g = m.Layout(240, 20);
    EXPECT_EQ(g.w, 15);
    EXPECT_EQ(g.U, 210);
    EXPECT_EQ(g.xL, 53);   // 210 * 0.25 + 0.5 = 53.0
    EXPECT_EQ(g.xR, 158);  // 157.5 + 0.5
    EXPECT_EQ(g.leftThumb.left, 53);
    EXPECT_EQ(g.leftThumb.right, 68);
    // The right thumb is placed one width beyond its pixel, 158 + 15 = 173. This keeps the thumbs
    // apart at equal values: at 50 both pixels are 105, so the left thumb ends at 120 and the
    // right one starts there.
    EXPECT_EQ(g.rightThumb.left, 173);
    EXPECT_EQ(g.rightThumb.right, 188);
    EXPECT_EQ(g.leftBox.left, 54);
    EXPECT_EQ(g.leftBox.right, 66);
    EXPECT_EQ(g.leftBox.top, 1);
    EXPECT_EQ(g.leftBox.bottom, 18);
    EXPECT_EQ(g.span.left, 69);
    EXPECT_EQ(g.span.right, 173);
    // Thumbs together never overlap: the right thumb starts where the left one ends.
    m.SetRange(50, 50);
    const auto& t = m.Layout(240, 20);
    EXPECT_EQ(t.rightThumb.left, t.leftThumb.right);
}

TEST(RangeSliderModel, PressHitsThumbsSpanOrNothing) {
    RangeSliderModel m;
    m.SetMinMax(0, 100);
    m.SetRange(25, 75);
    m.Layout(240, 20);  // left box 54..65, right box 174..185, between 67..172
    // Right and bottom box edges are exclusive, so x 66 and y 18 miss. The span takes presses over
    // the full height and from 67, two pixels before its drawn left edge of 69.
    struct Case {
        int x, y;
        Part want;
    } cases[] = {
        {54, 10, Part::LeftThumb}, {65, 10, Part::LeftThumb},   {66, 10, Part::None},
        {67, 10, Part::Span},      {120, 0, Part::Span},        {172, 19, Part::Span},
        {173, 10, Part::None},     {174, 10, Part::RightThumb}, {185, 1, Part::RightThumb},
        {186, 10, Part::None},     {54, 0, Part::None},         {54, 18, Part::None},
        {10, 10, Part::None},      {230, 10, Part::None},
    };
    for (const Case& c : cases) {
        // Each case presses its own copy, because a drag left running would make the next press
        // return None.
        RangeSliderModel copy = m;
        EXPECT_EQ(copy.Press(c.x, c.y), c.want) << c.x << "," << c.y;
        EXPECT_EQ(copy.DragPart(), c.want);
    }
    // A second press while a drag runs starts nothing new.
    ASSERT_EQ(m.Press(120, 10), Part::Span);
    EXPECT_EQ(m.Press(60, 10), Part::None);
    EXPECT_EQ(m.DragPart(), Part::Span);
}

namespace {

// A 0..100 slider 240 x 20 pixels (w 15, U 210) with a drag started at (x, 10).
Recorder Dragging(double left, double right, int x) {
    Recorder r;
    r.m.SetMinMax(0, 100);
    r.m.SetRange(left, right);
    r.m.Layout(240, 20);
    EXPECT_NE(r.m.Press(x, 10), Part::None);
    r.codes.clear();
    return r;
}

}  // namespace

TEST(RangeSliderModel, DragLeftThumb) {
    Recorder r = Dragging(25, 75, 60);  // centre of the left box is 60
    r.m.Move(60);                       // no movement: p = 60, Left = (60 - 7) / 210 * 100
    // The value shifts from 25 to about 25.24 without any movement, since 25 belongs at pixel 52.5
    // but the thumb was laid out at 53. Hence code 1 for the first move and 0 for the second.
    EXPECT_NEAR(r.m.Left(), 53.0 / 210 * 100, 1e-9);
    r.m.Move(60);
    EXPECT_EQ(r.codes, (std::vector<int>{1, 0}));  // every move notifies, 0 when unchanged
    r.m.Move(500);                                 // past the right thumb: stops at Right
    EXPECT_EQ(r.m.Left(), 75);
    r.m.Move(-300);  // past the start: stops at Min
    EXPECT_EQ(r.m.Left(), 0);
    EXPECT_EQ(r.m.Right(), 75);
    EXPECT_TRUE(r.m.Release());
    EXPECT_EQ(r.m.DragPart(), Part::None);
    EXPECT_FALSE(r.m.Move(100));  // no drag, no step
}

TEST(RangeSliderModel, DragRightThumb) {
    Recorder r = Dragging(25, 75, 180);  // right box 174..185, centre (174 + 186) / 2
    r.m.Move(201);
    // The centre of the right thumb lies one and a half widths past its pixel, so 201 means pixel
    // 179, a value of about 85.24.
    EXPECT_NEAR(r.m.Right(), (201 - 22.0) / 210 * 100, 1e-9);  // 3w/2 = 22 in integers
    r.m.Move(-500);                                            // onto the left thumb
    EXPECT_EQ(r.m.Right(), 25);
    r.m.Move(1000);
    EXPECT_EQ(r.m.Right(), 100);
    EXPECT_EQ(r.codes, (std::vector<int>{2, 2, 2}));
}

TEST(RangeSliderModel, DragSpanKeepsWidthAgainstEnds) {
    Recorder r = Dragging(25, 75, 120);
    // The span stops as a whole: when one thumb reaches an end the other stops too, which keeps
    // the width at 50.
    r.m.Move(-1000);
    EXPECT_EQ(r.m.Left(), 0);
    EXPECT_EQ(r.m.Right(), 50);
    r.m.Move(1000);
    EXPECT_EQ(r.m.Left(), 50);
    EXPECT_EQ(r.m.Right(), 100);
    r.m.Move(120);  // back where it started: the span centred on the press again
    EXPECT_NEAR(r.m.Right() - r.m.Left(), 50, 1e-9);
    EXPECT_EQ(r.codes, (std::vector<int>{3, 3, 3}));
}

TEST(RangeSliderModel, ZeroWidthRangeDragsNothing) {
    Recorder r;
    r.m.SetMinMax(5, 5);
    r.m.Layout(240, 20);
    ASSERT_NE(r.m.Press(8, 10), Part::None);  // both thumbs sit at pixel 0
    // With equal ends a pixel stands for no change in value, so the drag must leave both thumbs at
    // 5 and the arrow key below is declined.
    r.m.Move(100);
    EXPECT_EQ(r.m.Left(), 5);
    EXPECT_EQ(r.m.Right(), 5);
    EXPECT_FALSE(r.m.ArrowKey(true, false, false));
}

TEST(RangeSliderModel, ArrowKeys) {
    // 0..210 on a 210-pixel track: one pixel is one unit.
    struct Case {
        double left, right;
        bool increase, shift;
        double wantLeft, wantRight;
        int code;
        const char* why;
    } cases[] = {
        {10, 20, true, false, 11, 21, 3, "Right arrow moves the span one pixel"},
        {10, 20, false, false, 9, 19, 3, "Left arrow"},
        {10, 20, true, true, 10, 21, 1, "Shift+Right grows at the right end"},
        {10, 20, false, true, 10, 19, 1, "Shift+Left shrinks at the right end"},
        {10, 10, false, true, 10, 10, 1, "Shift+Left with the thumbs together moves nothing"},
        {0, 20, false, false, 0, 20, 3, "left thumb at pixel 0: nothing moves, still notifies"},
        {100, 210, true, false, 100, 210, 3, "right thumb at the end"},
        {100, 210, true, true, 100, 210, 1, "Shift+Right at the end"},
        {10.3, 20.6, true, false, 11, 22, 3, "values snap to whole pixels"},
    };
    // Steps start from whole pixels: 10.3 and 20.6 become 10 and 21, then 11 and 22. A key that
    // can move nothing still returns true and notifies once. Shift moves the right end, yet its
    // code is 1.
    for (const Case& c : cases) {
        Recorder r;
        r.m.SetMinMax(0, 210);
        r.m.SetRange(c.left, c.right);
        r.m.Layout(240, 20);  // w 15, U 210
        r.codes.clear();
        EXPECT_TRUE(r.m.ArrowKey(c.increase, c.shift, false)) << c.why;
        EXPECT_DOUBLE_EQ(r.m.Left(), c.wantLeft) << c.why;
        EXPECT_DOUBLE_EQ(r.m.Right(), c.wantRight) << c.why;
        EXPECT_EQ(r.codes, std::vector<int>{c.code}) << c.why;
    }
    Recorder r;
    r.m.Layout(240, 20);
    EXPECT_FALSE(r.m.ArrowKey(true, false, true));  // Ctrl held: not the slider's key
    EXPECT_TRUE(r.codes.empty());
}
