// Real beat files through the beat document: the window's rules for opening a file, no window.
#include <filesystem>

#include "document/BeatDocument.h"
#include "files/BeatExtras.h"
#include "plugin/LoadedBeat.h"

namespace ry::lv2 {

std::unique_ptr<LoadedBeat> loadBeatFile(const std::string& path, const std::string& kitFolder,
                                         int rate, std::string& error) {
  DocumentOptions options;
  options.sampleRate = rate;
  options.kitOverride = kitFolder;
  DocumentOpen opened = openBeatDocument(path, options);
  if (!opened.document) {
    error = opened.error;
    return nullptr;
  }
  auto loaded = std::make_unique<LoadedBeat>();
  loaded->beat = std::move(opened.document->beat);
  loaded->kit = std::move(opened.document->kit);
  loaded->kitFolder = kitFolder;
  loaded->path = path;
  for (const std::string& source : opened.document->sources)
    loaded->sources.emplace_back(source, stampOf(source));
  // The extras beside the file may come later (a first groove saved): watched as well.
  const std::string extras = extrasPathFor(path);
  bool listed = false;
  for (const auto& s : loaded->sources) listed = listed || s.first == extras;
  if (!listed) loaded->sources.emplace_back(extras, stampOf(extras));
  loaded->noteKit = drumNoteMap();
  return loaded;
}

}  // namespace ry::lv2
