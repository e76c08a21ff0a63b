// "Render Pattern...": the pattern in the grid mixed offline into RenderVoice, then saved as WAV.
#pragma once

namespace ry {

class Edit;

class RenderCommand {
 public:
  explicit RenderCommand(Edit& edit) : e_(edit) {}
  void Render();

 private:
  Edit& e_;
};

}  // namespace ry
