/*
 * Combines slot classes into group classes over a table of kGroups rows and columns. Each nonempty
 * cell of a row beyond column 0 is combined by its own rule. The row then combines those results
 * with the slots listed in its column 0, and cell (0,0) combines the row results with the slots of
 * cell 0. list_groups builds the per-cell member lists once from the plan. mmgroup_listed and
 * mmgroup_lanes reuse them, the lane version for all simulation lanes at once with shared weights.
 */
#include <algorithm>

#include "engine/aggregation/aggregation.h"

namespace mondrake {

namespace {

// Only slots with one of these two statuses enter a list; any other status leaves the slot out of
// every group.
inline bool takes_part(std::int16_t status) {
  return status == kUseMetric || status == kStatusIndexValue;
}

}  // namespace

void MMGROUP(const CBANDLIM& band, const CIGBAND& ig, const GroupPlan& plan, GroupClasses& out) {
  GroupLists lists;
  list_groups(band, ig, plan, lists);
  mmgroup_listed(ig, lists, out);
}

void list_groups(const CBANDLIM& band, const CIGBAND& ig, const GroupPlan& plan,
                 GroupLists& lists) {
  int k = 0;
  for (int c = 0; c < kCells; ++c) {
    lists.begin[c] = static_cast<std::int16_t>(k);
    // Column 0 of a row takes weight column 0, every other column takes weight column 1; with
    // kGroups 9, cell 10 is row 1, column 1, so wcol is 1.
    const int wcol = c % kGroups >= 1 ? 1 : 0;
    // The group weight starts at 1 and rises to the largest column-0 weight of its listed members,
    // so it is never below 1, and an empty cell keeps 1.
    float gw = 1.0f;
    for (int m = plan.begin[c]; m < plan.begin[c + 1]; ++m) {
      const int s = plan.member[m];
      if (!takes_part(band.status[s])) continue;
      lists.slot[k] = static_cast<std::int16_t>(s);
      lists.weight[k] = ig.wt[s][wcol];
      ++k;
      gw = std::max(gw, ig.wt[s][0]);
    }
    lists.group_weight[c] = gw;
  }
  // The closing bound lets cell c span begin[c] to begin[c + 1] for every c, so an empty cell has
  // equal bounds.
  lists.begin[kCells] = static_cast<std::int16_t>(k);

  lists.nactive = 0;
  // Cell 0 is listed first. Then, row by row, come the nonempty cells in columns 1 up, followed by
  // the row's column-0 cell whenever any cell of the row, column 0 included, has members.
  lists.active[lists.nactive++] = 0;
  for (int i = 1; i < kGroups; ++i) {
    bool row = false;
    for (int j = 0; j < kGroups; ++j) {
      const int c = i * kGroups + j;
      if (lists.begin[c + 1] == lists.begin[c]) continue;
      row = true;
      if (j >= 1) lists.active[lists.nactive++] = static_cast<std::int16_t>(c);
    }
    lists.row_active[i] = row;
    if (row) lists.active[lists.nactive++] = static_cast<std::int16_t>(i * kGroups);
  }
  lists.row_active[0] = true;
}

void mmgroup_listed(const CIGBAND& ig, const GroupLists& lists, GroupClasses& out) {
  mmgroup_listed(ig, ig.cls, lists, out);
}

void mmgroup_listed(const CIGBAND& ig, const ClassCode* slot_cls, const GroupLists& lists,
                    GroupClasses& out) {
  ClassCode cls[kMaxSlots], rcls[kMaxSlots], ocls[kMaxSlots];
  float rwt[kMaxSlots], owt[kMaxSlots];
  int no = 0;
  // Row 0 cells other than (0,0) hold no result; (0,0) is set last.
  for (int j = 0; j < kGroups; ++j) out[0][j] = 0;

  // Copies cell c's member classes into cls in list order, so they line up with lists.weight from
  // begin[c].
  auto gather = [&](int c) {
    const int first = lists.begin[c], n = lists.begin[c + 1] - first;
    for (int k = 0; k < n; ++k) cls[k] = slot_cls[lists.slot[first + k]];
    return n;
  };

  for (int i = 1; i < kGroups; ++i) {
    // A row with no members anywhere gets 0 in every cell, not kNone, and adds nothing to the
    // overall list.
    if (!lists.row_active[i]) {
      for (int j = 0; j < kGroups; ++j) out[i][j] = 0;
      continue;
    }
    int nr = 0;
    for (int j = 1; j < kGroups; ++j) {
      const int c = i * kGroups + j;
      out[i][j] = 0;
      const int ng = gather(c);
      if (ng == 0) continue;
      MMRULE(ig.rule[i][j], out[i][j], static_cast<std::int16_t>(ng), cls,
             lists.weight + lists.begin[c]);
      rcls[nr] = out[i][j];
      // A group result enters its row with the group weight, not its members' weights.
      rwt[nr] = lists.group_weight[c];
      ++nr;
    }
    const int c = i * kGroups;
    // Slots listed in column 0 enter the row combination directly, each with its own weight.
    for (int k = lists.begin[c]; k < lists.begin[c + 1]; ++k) {
      rcls[nr] = slot_cls[lists.slot[k]];
      rwt[nr] = lists.weight[k];
      ++nr;
    }
    out[i][0] = 0;
    // An active row always has a nonempty cell, so nr is then at least 1.
    if (nr > 0) {
      MMRULE(ig.rule[i][0], out[i][0], static_cast<std::int16_t>(nr), rcls, rwt);
      ocls[no] = out[i][0];
      // The row result enters the overall combination with the row weight.
      owt[no] = ig.rowwt[i];
      ++no;
    }
  }

  // Slots of cell 0 join the overall list directly, each with its own weight.
  for (int k = lists.begin[0]; k < lists.begin[1]; ++k) {
    ocls[no] = slot_cls[lists.slot[k]];
    owt[no] = lists.weight[k];
    ++no;
  }
  // An empty overall list gives -9.
  MMRULE(ig.rule[0][0], out[0][0], static_cast<std::int16_t>(no), ocls, owt);
}

void mmgroup_lanes(const CIGBAND& ig, const ClassCode* cls, const GroupLists& lists,
                   ClassCode* out) {
  constexpr int L = kSimLanes;
  // Entry k holds lane l's class at k * L + l; weights stay one per entry, shared by all lanes.
  ClassCode gathered[kMaxSlots * L], rcls[kMaxSlots * L], ocls[kMaxSlots * L];
  float rwt[kMaxSlots], owt[kMaxSlots];
  // Results are laid out cell by cell, L classes per cell.
  auto cell = [out](int i, int j) { return out + (i * kGroups + j) * L; };
  auto zero = [](ClassCode* c) {
    for (int l = 0; l < L; ++l) c[l] = 0;
  };
  // Slot s holds its L lane classes from s * L in cls.
  auto slot_classes = [cls](int s, ClassCode* to) {
    for (int l = 0; l < L; ++l) to[l] = cls[s * L + l];
  };
  int no = 0;
  for (int j = 0; j < kGroups; ++j) zero(cell(0, j));

  for (int i = 1; i < kGroups; ++i) {
    if (!lists.row_active[i]) {
      for (int j = 0; j < kGroups; ++j) zero(cell(i, j));
      continue;
    }
    int nr = 0;
    for (int j = 1; j < kGroups; ++j) {
      const int c = i * kGroups + j;
      ClassCode* group = cell(i, j);
      zero(group);
      const int first = lists.begin[c], ng = lists.begin[c + 1] - first;
      if (ng == 0) continue;
      for (int k = 0; k < ng; ++k) slot_classes(lists.slot[first + k], gathered + k * L);
      mmrule_lanes(ig.rule[i][j], group, ng, gathered, lists.weight + first);
      for (int l = 0; l < L; ++l) rcls[nr * L + l] = group[l];
      rwt[nr] = lists.group_weight[c];
      ++nr;
    }
    const int c = i * kGroups;
    for (int k = lists.begin[c]; k < lists.begin[c + 1]; ++k) {
      slot_classes(lists.slot[k], rcls + nr * L);
      rwt[nr] = lists.weight[k];
      ++nr;
    }
    ClassCode* row = cell(i, 0);
    zero(row);
    if (nr > 0) {
      mmrule_lanes(ig.rule[i][0], row, nr, rcls, rwt);
      for (int l = 0; l < L; ++l) ocls[no * L + l] = row[l];
      owt[no] = ig.rowwt[i];
      ++no;
    }
  }

  for (int k = lists.begin[0]; k < lists.begin[1]; ++k) {
    slot_classes(lists.slot[k], ocls + no * L);
    owt[no] = lists.weight[k];
    ++no;
  }
  // An empty overall list gives -9.
  mmrule_lanes(ig.rule[0][0], cell(0, 0), no, ocls, owt);
}

}  // namespace mondrake
