// "Export Mix..." and "Export MIDI...": the choices dialog (remembered in the settings store), the
// save dialog, a progress dialog with Cancel, and a closing message that tells about clipping and
// offers to normalise.
#pragma once

#include <string>

#include "export/ExportChoices.h"
#include "export/MixExport.h"

namespace ry {

class Edit;

class ExportCommand {
 public:
  explicit ExportCommand(Edit& edit) : e_(edit) {}

  void exportMixCommand();
  void exportMidiCommand();

  // Whether `path` is, through a link, a pattern or song file the session was opened from or
  // saved to, which an export would destroy; when it is, the user is told and true returned.
  // `what` names the export in the message ("export the mix").
  bool refusesOpenFile(const std::string& path, const std::string& what);

  ExportChoices rememberedChoices();
  void rememberChoices(const ExportChoices& choices);

  // The normalised peak, just below full scale so that 16-bit dither cannot reach it.
  static constexpr double kNormalisedPeakDb = ry::kNormalisedPeakDb;

 private:
  Edit& e_;
  // An export lets window events run while it works; a second export asked for meanwhile waits
  // for none and is ignored.
  bool exporting_ = false;
};

// The closing message of a mix export; `clipped` says whether it peaks above full scale, and then
// the text ends in the question whether to normalise.
std::string mixClosingMessage(const std::string& path, const ExportChoices& choices, double seconds,
                              float peak, bool* clipped = nullptr);

}  // namespace ry
