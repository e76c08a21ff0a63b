// "Render Pattern...": the pattern in the grid mixed offline into renderVoice, then saved as WAV.
#pragma once

#include <cstdint>
#include <span>

namespace ry {

class Edit;

class RenderCommand {
 public:
  explicit RenderCommand(Edit& edit) : e_(edit) {}
  void renderPattern();
  // Writes a byte array into renderVoice from its first byte.
  void writeRenderSound(std::span<const std::uint8_t> data);

 private:
  Edit& e_;
};

}  // namespace ry
