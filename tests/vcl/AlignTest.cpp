/*
 * Checks where the framework places aligned panels on a form by reading each window's real
 * rectangle rather than the control's own properties. AlignedForm makes a shown form with a
 * 300x200 client area and adds panels with a given size and alignment. WindowPlacement maps a
 * window's screen rectangle into its parent's client coordinates. The tests resize, hide, show,
 * delete and move aligned panels, then compare the placements, including the area a client-aligned
 * panel fills.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace {

// Compared with == inside EXPECT_EQ; the operator<< below lets gtest print a mismatch as left,top
// widthxheight.
struct Placement {
  int left, top, width, height;
  bool operator==(const Placement&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Placement& p) {
  return os << p.left << "," << p.top << " " << p.width << "x" << p.height;
}

// Where the control's window really is, in its parent's client area.
Placement WindowPlacement(TWinControl* control) {
  RECT r;
  GetWindowRect(control->Handle(), &r);
  // Converts both corners (two POINTs) from screen coordinates to the parent's client coordinates,
  // so an 80x60 panel at the form's top-left corner gives {0, 0, 80, 60}.
  MapWindowPoints(nullptr, GetParent(control->Handle()), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// A shown form with a client area of 300x200.
struct AlignedForm {
  std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);

  AlignedForm() {
    form->Show();
    form->SetClientSize(300, 200);
  }
  // The panel gets the form as owner and parent, and its bounds are set before its alignment, so
  // the given size is kept along the free dimension: alLeft keeps Width and stretches Height to
  // 200.
  TCustomPanel* Add(TAlign Align, int Width, int Height) {
    auto* panel = new TCustomPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(0, 0, Width, Height);
    panel->SetAlign(Align);
    return panel;
  }
};

}  // namespace

TEST(AlignTest, ClientSiblingFollowsTheAlignedControlsSizeAndVisibility) {
  const struct {
    TAlign align;
    Placement edge, client;  // once the aligned control is made 80x60
  } cases[] = {
      {alLeft, {0, 0, 80, 200}, {80, 0, 220, 200}},
      {alRight, {220, 0, 80, 200}, {0, 0, 220, 200}},
      {alTop, {0, 0, 300, 60}, {0, 60, 300, 140}},
      {alBottom, {0, 140, 300, 60}, {0, 0, 300, 140}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << c.align);
    AlignedForm f;
    // Every expected placement assumes a 300-wide client area, so the case stops if the form did
    // not get it.
    ASSERT_EQ(f.form->ClientWidth(), 300);
    TCustomPanel* edge = f.Add(c.align, 50, 40);
    TCustomPanel* client = f.Add(alClient, 10, 10);

    // Keeps the position and changes only the size; for alRight the edge panel then starts at
    // 300-80=220 and the client panel fills 0..220.
    edge->SetBounds(edge->Left(), edge->Top(), 80, 60);
    EXPECT_EQ(WindowPlacement(edge), c.edge);
    EXPECT_EQ(WindowPlacement(client), c.client);

    edge->SetVisible(false);
    // With the edge panel hidden, the client panel takes the whole 300x200 area.
    EXPECT_EQ(WindowPlacement(client), (Placement{0, 0, 300, 200}));

    edge->SetVisible(true);
    EXPECT_EQ(WindowPlacement(edge), c.edge);
    EXPECT_EQ(WindowPlacement(client), c.client);
  }
}

TEST(AlignTest, SecondAlignedControlMovesWithTheFirst) {
  AlignedForm f;
  TCustomPanel* first = f.Add(alLeft, 50, 10);
  TCustomPanel* second = f.Add(alLeft, 30, 10);
  TCustomPanel* client = f.Add(alClient, 10, 10);

  // The first panel spans 0..80, the second stacks after it at 80..110, and the client panel takes
  // 110..300, a width of 190.
  first->SetWidth(80);
  EXPECT_EQ(WindowPlacement(first), (Placement{0, 0, 80, 200}));
  EXPECT_EQ(WindowPlacement(second), (Placement{80, 0, 30, 200}));
  EXPECT_EQ(WindowPlacement(client), (Placement{110, 0, 190, 200}));

  second->SetVisible(false);
  EXPECT_EQ(WindowPlacement(client), (Placement{80, 0, 220, 200}));

  // The second panel is already hidden, so removing the first leaves the client panel the whole
  // area.
  delete first;
  EXPECT_EQ(WindowPlacement(client), (Placement{0, 0, 300, 200}));

  second->SetVisible(true);
  EXPECT_EQ(WindowPlacement(second), (Placement{0, 0, 30, 200}));
  EXPECT_EQ(WindowPlacement(client), (Placement{30, 0, 270, 200}));
}

// Controls of one alignment stack in the order of their positions, not of
// their insertion: a control moved past another changes places with it.
TEST(AlignTest, ControlsOfOneAlignmentStackByPosition) {
  const struct {
    TAlign align;
    Placement nearer, farther;  // the control placed nearer its edge, the other
  } cases[] = {
      {alTop, {0, 0, 300, 40}, {0, 40, 300, 30}},
      {alBottom, {0, 160, 300, 40}, {0, 130, 300, 30}},
      {alLeft, {0, 0, 40, 200}, {40, 0, 30, 200}},
      {alRight, {260, 0, 40, 200}, {230, 0, 30, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << c.align);
    AlignedForm f;
    TCustomPanel* first = f.Add(c.align, 30, 30);
    TCustomPanel* second = f.Add(c.align, 40, 40);
    // The second is moved to the edge, beyond the first.
    const bool vertical = c.align == alTop || c.align == alBottom;
    // -10 lies before the start of the area and 400 past its 300x200 extent, so the second panel
    // is moved beyond the first toward the edge. For alBottom, the second then takes 160..200 and
    // the first moves to 130..160.
    const int edge = c.align == alTop || c.align == alLeft ? -10 : 400;
    second->SetBounds(vertical ? 0 : edge, vertical ? edge : 0, 40, 40);
    EXPECT_EQ(WindowPlacement(second), c.nearer);
    EXPECT_EQ(WindowPlacement(first), c.farther);
  }
}
