// The undo history: each user action that changes the editor, the slots or the song list is
// one step, kept as the editor before and after it. Undo and redo put those states back through
// the window model; files on disk and the clock are never touched.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/session/EditorSnapshot.h"

namespace ry {

class Edit;

class UndoHistory {
 public:
  // Steps kept; the oldest go first.
  static constexpr std::size_t kDepth = 500;

  explicit UndoHistory(Edit& edit) : e_(edit) {}

  // Runs a user action as one step named `name` ("Clear Grid"); a step that changes nothing is
  // not kept. Actions with the same non-empty `mergeKey` make one step while that step is open:
  // `keepOpen` leaves it open for the next one (a slider being dragged, a name being typed).
  // Actions that run inside another (the cascades of a recall, input handled while a handler
  // lets pending events run) belong to the outer step.
  //
  // A control raises its event once its value has changed, so the state before a step is not
  // the state when the event arrives: it is the state the history last saw settle, kept after
  // every step, undo and redo, and taken again (resync) after whatever changes the editor
  // without a step of its own.
  void record(const std::string& name, const std::function<void()>& action,
              const std::string& mergeKey = {}, bool keepOpen = false);

  // Runs something that is not the user's change (a clock tick, Play, a save that recalls the
  // slots it writes): the events it raises record no steps. Resync afterwards where it may have
  // changed the editor.
  template <class Action>
  void runUnrecorded(Action&& action) {
    struct Inside {
      int& depth;
      ~Inside() { --depth; }
    } inside{++depth_};
    action();
  }

  // Takes the settled state again after a change that is no step (a song's recall at the end of
  // a pass, Play, a save, the slot buttons armed by "Store ---->"), so that the next step starts
  // from what the user sees. Does nothing inside a step.
  void resync();

  // Nothing is recorded before startup has finished.
  void start();

  void undo();
  void redo();
  bool canUndo() const { return !done_.empty(); }
  bool canRedo() const { return !undone_.empty(); }
  // The name of the step undo or redo would take back or do again; "" when there is none.
  std::string undoName() const { return done_.empty() ? std::string() : done_.back().name; }
  std::string redoName() const { return undone_.empty() ? std::string() : undone_.back().name; }
  std::size_t undoCount() const { return done_.size(); }
  std::size_t redoCount() const { return undone_.size(); }

  // After every kept step, undo and redo: the menu captions follow, the recovery copy is due.
  std::function<void()> onChange;

 private:
  struct Step {
    std::string name;
    std::string mergeKey;
    bool open = false;
    EditorSnapshot before, after;
  };
  // Text typed after the last key-down of an open step (the key lands after its event) belongs
  // to that step: its end state is taken again before anything else happens.
  void settleOpenStep();
  void changed();

  Edit& e_;
  std::deque<Step> done_;
  std::vector<Step> undone_;
  EditorSnapshot settled_;
  int depth_ = 0;
  bool started_ = false;
};

}  // namespace ry
