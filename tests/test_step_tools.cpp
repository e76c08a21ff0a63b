// The row tools' maps on plain rows: which steps end up set, where their dots lie, and that any
// other per-step value follows the same map.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sequencer/StepTools.h"

namespace ry {
namespace {

constexpr int kWidth = 150;

// A row with the given steps set, each at its cell's centre as a click leaves it.
RowSteps rowWith(const std::set<int>& steps) {
  RowSteps row;
  for (int s : steps) {
    row.stepOn[s] = 1;
    row.stepX[s] = static_cast<std::int16_t>(kWidth * s + kWidth / 2);
  }
  return row;
}

std::set<int> setSteps(const RowSteps& row) {
  std::set<int> steps;
  for (int s = 0; s < kSteps; ++s) {
    if (row.stepOn[s] != 0) steps.insert(s);
  }
  return steps;
}

std::set<int> every(int n, std::set<int> plus = {}) {
  for (int s = 0; s < kSteps; s += n) plus.insert(s);
  return plus;
}

TEST(StepTools, EachToolSetsTheStepsItShouldWithTheirDotsInTheirCells) {
  struct Case {
    std::string tool;
    std::set<int> before;
    StepMap (*map)(const RowSteps&);
    std::set<int> after;
  };
  const Case cases[] = {
      {"fill every 2, empty row",
       {},
       [](const RowSteps& r) { return fillEveryMap(r.stepOn, 2); },
       every(2)},
      {"fill every 4 keeps other steps",
       {3, 4, 31},
       [](const RowSteps& r) { return fillEveryMap(r.stepOn, 4); },
       every(4, {3, 31})},
      {"fill every 8",
       {},
       [](const RowSteps& r) { return fillEveryMap(r.stepOn, 8); },
       {0, 8, 16, 24}},
      {"fill every 1 sets all",
       {5},
       [](const RowSteps& r) { return fillEveryMap(r.stepOn, 1); },
       every(1)},
      {"shift right wraps the last step to the first",
       {0, 5, 31},
       [](const RowSteps&) { return shiftMap(1); },
       {0, 1, 6}},
      {"shift left wraps the first step to the last",
       {0, 5, 31},
       [](const RowSteps&) { return shiftMap(-1); },
       {4, 30, 31}},
      {"shift by a whole row changes nothing",
       {2, 9},
       [](const RowSteps&) { return shiftMap(kSteps); },
       {2, 9}},
      {"reverse", {0, 5, 30}, [](const RowSteps&) { return reverseMap(); }, {1, 26, 31}},
      {"clear", {0, 5, 30}, [](const RowSteps&) { return clearMap(); }, {}},
      {"copy", {0, 5, 30}, [](const RowSteps&) { return copyMap(); }, {0, 5, 30}},
  };
  for (const Case& c : cases) {
    const RowSteps before = rowWith(c.before);
    const RowSteps after = applyStepMap(c.map(before), before, kWidth);
    EXPECT_EQ(setSteps(after), c.after) << c.tool;
    for (int s = 0; s < kSteps; ++s) {
      // Every set step's dot lies in its own cell, as a click would have put it.
      const int wantX = c.after.count(s) ? kWidth * s + kWidth / 2 : 0;
      EXPECT_EQ(after.stepX[s], wantX) << c.tool << ", step " << s;
      EXPECT_EQ(after.stepOn[s], c.after.count(s) ? 1 : 0) << c.tool << ", step " << s;
    }
  }
}

TEST(StepTools, AStepThatStaysInItsCellKeepsAllItHolds) {
  // Dot places and flags as files may hold them: a set step whose dot was drawn off-centre at a
  // coarser screen, a cleared step that kept its place, a flag of 2.
  RowSteps row;
  row.stepOn[0] = 1;
  row.stepX[0] = 77;
  row.stepOn[1] = 0;
  row.stepX[1] = 230;
  row.stepOn[6] = 2;
  row.stepX[6] = 975;

  const RowSteps filled = applyStepMap(fillEveryMap(row.stepOn, 2), row, kWidth);
  EXPECT_EQ(filled.stepX[0], 77) << "already set: kept";
  EXPECT_EQ(filled.stepOn[1], 0);
  EXPECT_EQ(filled.stepX[1], 230) << "untouched by the fill";
  EXPECT_EQ(filled.stepOn[6], 2) << "a step that sounds is not set again";
  EXPECT_EQ(filled.stepX[2], 375) << "set anew at its centre";

  const RowSteps copied = applyStepMap(copyMap(), row, kWidth);
  EXPECT_EQ(copied, row) << "a paste gives the copied row exactly";

  const RowSteps shifted = applyStepMap(shiftMap(1), row, kWidth);
  EXPECT_EQ(shifted.stepOn[2], 0);
  EXPECT_EQ(shifted.stepX[2], 0) << "a moved clear step keeps no place";
  EXPECT_EQ(shifted.stepOn[7], 2);
  EXPECT_EQ(shifted.stepX[7], 1125);
}

TEST(StepTools, OppositeShiftsAndTwoReversesGiveTheSameSteps) {
  const RowSteps row = rowWith({0, 3, 17, 31});
  const RowSteps there = applyStepMap(shiftMap(5), row, kWidth);
  EXPECT_EQ(applyStepMap(shiftMap(-5), there, kWidth), row);
  const RowSteps reversed = applyStepMap(reverseMap(), row, kWidth);
  EXPECT_EQ(applyStepMap(reverseMap(), reversed, kWidth), row);
}

TEST(StepTools, OtherPerStepValuesFollowTheSameMap) {
  // As a row's per-step levels would: each value travels with its step; a cleared step gets the
  // cleared value, a step set anew the set value.
  std::array<int, kSteps> level{};
  for (int s = 0; s < kSteps; ++s) level[s] = 100 + s;
  RowSteps row = rowWith({1, 2});

  const auto shifted = remapSteps(shiftMap(1), level, -1, -2);
  EXPECT_EQ(shifted[0], 131);
  EXPECT_EQ(shifted[5], 104);
  const auto reversed = remapSteps(reverseMap(), level, -1, -2);
  EXPECT_EQ(reversed[0], 131);
  EXPECT_EQ(reversed[31], 100);
  const auto filled = remapSteps(fillEveryMap(row.stepOn, 2), level, -1, -2);
  EXPECT_EQ(filled[0], -2) << "set anew";
  EXPECT_EQ(filled[2], 102) << "was set: keeps its value";
  EXPECT_EQ(filled[3], 103) << "not touched";
  const auto cleared = remapSteps(clearMap(), level, -1, -2);
  EXPECT_EQ(cleared[9], -1);
}

TEST(StepTools, CellCentresFollowTheHitTestsRounding) {
  EXPECT_EQ(cellCentre(0, 150), 75);
  EXPECT_EQ(cellCentre(31, 150), 4725);
  // 15 twips a cell: half-way values go to the even neighbour (7.5 -> 8, 22.5 -> 22).
  EXPECT_EQ(cellCentre(0, 15), 8);
  EXPECT_EQ(cellCentre(1, 15), 22);
}

}  // namespace
}  // namespace ry
