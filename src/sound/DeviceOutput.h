// A real output behind the mixer (a sound server's stream or a card): its format, a stream that
// stops asking for buffers after some seconds of silence and runs again on the next play, and its
// link: when the server or card goes, the output says so through link_ and comes back by itself.
#pragma once

#include <string>

#include "sound/AudioBackend.h"
#include "sound/OutputLink.h"

namespace ry {

class Mixer;

class DeviceOutput : public AudioBackend {
 public:
  virtual int rate() const = 0;
  // The frames the output asks for at a time; a timed play must reach the mixer this much ahead.
  virtual int bufferFrames() const = 0;
  // The status line: "audio: driver <name>, 48000 Hz, 2 channels, f32, ..."
  virtual std::string describe() const = 0;
  // Lets the output render `mixer` (which must outlive it) and starts the stream.
  virtual void start(Mixer& mixer) = 0;
  // Window thread, after each play: runs the stream again if it stopped for idleness.
  virtual void wake() = 0;
  // Window thread: while held (the transport runs) the stream runs and does not stop for
  // idleness, so the frame clock has locked before the first step sounds.
  virtual void hold(bool on) = 0;
  // Whether the stream runs (it stops when idle).
  virtual bool streaming() const = 0;
  // Whether the output reaches its server or card (see OutputLink); any thread.
  OutputLink::Status linkStatus() const { return link_.status(); }

 protected:
  // Each output reports here when its server, card or stream goes and comes back; its destructor
  // stops the link's stand-in first (takeOver), before the clock the stand-in renders against.
  OutputLink link_;
};

}  // namespace ry
