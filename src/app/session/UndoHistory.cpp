// Steps as before/after snapshots. A step's undo puts back the whole editor as it was before
// the step, so the editor is always one the user has seen, whatever happened since without a
// step of its own.
#include "app/session/UndoHistory.h"

namespace ry {

namespace {
// Raises a counter for the length of a scope, also when the scope is left by an exception.
class Depth {
 public:
  explicit Depth(int& depth) : depth_(depth) { ++depth_; }
  ~Depth() { --depth_; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;

 private:
  int& depth_;
};
}  // namespace

void UndoHistory::start() {
  started_ = true;
  settled_ = takeSnapshot(e_);
}

void UndoHistory::resync() {
  if (depth_ > 0 || !started_) return;
  settled_ = takeSnapshot(e_, &settled_);
}

void UndoHistory::settleOpenStep() {
  if (done_.empty() || !done_.back().open) return;
  done_.back().after = takeSnapshot(e_, &done_.back().after);
  settled_ = done_.back().after;
}

void UndoHistory::record(const std::string& name, const std::function<void()>& action,
                         const std::string& mergeKey, bool keepOpen) {
  if (depth_ > 0 || !started_) {
    action();
    return;
  }
  const bool merges =
      !mergeKey.empty() && !done_.empty() && done_.back().open && done_.back().mergeKey == mergeKey;
  if (!merges) settleOpenStep();
  EditorSnapshot before = settled_;
  {
    Depth inside(depth_);
    action();
  }
  EditorSnapshot after = takeSnapshot(e_, &before);
  settled_ = after;

  if (merges) {
    Step& step = done_.back();
    step.after = std::move(after);
    step.open = keepOpen;
    // A drag that ends where it began changed nothing.
    if (!step.open && step.after.sameEdits(step.before)) done_.pop_back();
  } else {
    if (!done_.empty()) done_.back().open = false;
    if (after.sameEdits(before)) return;
    done_.push_back({name, mergeKey, keepOpen, std::move(before), std::move(after)});
    if (done_.size() > kDepth) done_.pop_front();
  }
  undone_.clear();
  changed();
}

void UndoHistory::undo() {
  // Asked for while an action runs (input handled in its middle), undo would tear that action
  // apart; it waits for the user's next try.
  if (depth_ > 0 || done_.empty()) return;
  settleOpenStep();
  Step step = std::move(done_.back());
  done_.pop_back();
  step.open = false;
  {
    Depth inside(depth_);
    applySnapshot(e_, step.before, FileNameOnRestore::kLeave);
  }
  settled_ = takeSnapshot(e_, &step.before);
  undone_.push_back(std::move(step));
  changed();
}

void UndoHistory::redo() {
  if (depth_ > 0 || undone_.empty()) return;
  settleOpenStep();
  if (!done_.empty()) done_.back().open = false;
  Step step = std::move(undone_.back());
  undone_.pop_back();
  {
    Depth inside(depth_);
    applySnapshot(e_, step.after, FileNameOnRestore::kLeave);
  }
  settled_ = takeSnapshot(e_, &step.after);
  done_.push_back(std::move(step));
  changed();
}

void UndoHistory::changed() {
  if (onChange) onChange();
}

}  // namespace ry
