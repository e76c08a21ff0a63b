// "Render Pattern...": the pattern in the grid mixed offline into RenderVoice, then saved as WAV.
#pragma once

#include <cstdint>
#include <span>

namespace ry {

class Edit;

class RenderCommand {
 public:
  explicit RenderCommand(Edit& edit) : e_(edit) {}
  void Render();
  // Writes a byte array into RenderVoice from its first byte.
  void DSBWRITE3(std::span<const std::uint8_t> data);

 private:
  Edit& e_;
};

}  // namespace ry
