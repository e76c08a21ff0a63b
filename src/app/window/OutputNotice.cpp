// Following the output's link from the window thread.
#include "app/window/OutputNotice.h"

#include <cstdio>

#include "app/window/Edit.h"
#include "sound/AudioEngine.h"

namespace ry {

// The notice reads "No sound: " followed by whatever the output link gave as the reason, then the
// note that it reconnects by itself.
std::string OutputNotice::noticeText(const std::string& why) {
  return "No sound: " + why + ". Reconnecting by itself...";
}

void OutputNotice::begin() {
  // Without an output device there is nothing to lose: no look runs now and none is ever
  // scheduled, so the notice stays hidden.
  if (!e_.audio.hasDevice()) return;
  look();
}

void OutputNotice::scheduleLook() {
  // The callback holds only a weak reference to alive_, which dies with this object; a callback
  // still pending after that finds it expired and skips look.
  std::weak_ptr<int> alive = alive_;
  e_.platform.callLater(kLookMs, [this, alive] {
    if (alive.lock()) look();
  });
}

void OutputNotice::look() {
  const OutputLink::Status status = e_.audio.outputStatus();
  // The link's change counter decides, not its lost flag: with no change since the last look,
  // nothing is shown or logged, but the next look is still scheduled.
  if (status.changes != seenChanges_) {
    seenChanges_ = status.changes;
    const double seconds = std::chrono::duration<double>(AudioClock::now() - status.since).count();
    char after[64];
    std::snprintf(after, sizeof after, "%.2f s ago", seconds);
    if (status.lost) {
      lostAt_ = status.since;
      e_.outputNoticeLabel.setCaption(noticeText(status.why));
      e_.platform.logLine("audio: output lost (" + status.why + ", " + after +
                          "); reconnecting by itself");
    } else {
      // A loss and its return between two looks show as the return alone.
      char without[64] = "";
      if (shown_) {
        std::snprintf(without, sizeof without, ", %.2f s without it",
                      std::chrono::duration<double>(status.since - lostAt_).count());
      }
      e_.platform.logLine(std::string("audio: output back (") + after + without + ")");
    }
    shown_ = status.lost;
    e_.outputNoticeLabel.setVisible(shown_);
  }
  scheduleLook();
}

}  // namespace ry
