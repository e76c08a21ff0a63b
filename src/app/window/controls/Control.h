// Base of the window's headless controls: place in twips, caption, colours, enabled state, and a
// hook through which the view learns that something it shows has changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ry {

// Colours are red-green-blue numbers written &HBBGGRR.
using Colour = std::uint32_t;
inline constexpr Colour kWhite = 0xFFFFFF;
inline constexpr Colour kYellow = 0x00FFFF;
inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kLightGrey = 0xE0E0E0;
inline constexpr Colour kMidGrey = 0x808080;
inline constexpr Colour kPaleYellow = 0xC0FFFF;
inline constexpr Colour kPaleCyan = 0xFFFFC0;
inline constexpr Colour kDarkBlue = 0x800000;
inline constexpr Colour kWindowColour = 0xF0F0F0;
inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kPaleGreen = 0xC0FFC0;

enum class ControlKind {
  Label,
  PushButton,
  CheckBox,
  OptionButton,
  ComboBox,
  ListBox,
  TextBox,
  ScrollBar,
  Canvas,
  Line,
  Shape
};

enum MouseButton { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

class Control {
 public:
  Control(ControlKind kind, std::string name, int index = -1)
      : kind_(kind), name_(std::move(name)), index_(index) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  int index() const { return index_; }

  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void setPlace(int left, int top, int width, int height) {
    left_ = left, top_ = top, width_ = width, height_ = height;
    changed();
  }
  void setTop(int top) { setPlace(left_, top, width_, height_); }
  void setHeight(int height) { setPlace(left_, top_, width_, height); }

  // Controls inside a container (the grid rows inside gridPanel) are placed relative to it.
  Control* parent() const { return parent_; }
  void setParent(Control* parent) { parent_ = parent; }

  bool enabled() const { return enabled_; }
  void setEnabled(bool on) { set(enabled_, on); }
  bool visible() const { return visible_; }
  void setVisible(bool on) { set(visible_, on); }

  const std::string& caption() const { return caption_; }
  void setCaption(const std::string& text) { set(caption_, text); }

  Colour backColor() const { return backColor_; }
  void setBackColor(Colour c) { set(backColor_, c); }
  Colour foreColor() const { return foreColor_; }
  void setForeColor(Colour c) { set(foreColor_, c); }

  // One line shown when the pointer rests on the control: what it does and its keys.
  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(const std::string& text) { set(toolTip_, text); }
  // What the pointer shows: the tooltip, with what the control's value means where it says.
  virtual std::string shownToolTip() const { return toolTip_; }
  // What assistive tools call the control where its caption does not say it (a box without a
  // caption, a slot that is stored); empty: its caption.
  const std::string& accessibleName() const { return accessibleName_; }
  void setAccessibleName(const std::string& name) { set(accessibleName_, name); }

  // Look: a bordered label, centred text, transparent background, own regular font.
  bool bordered = false;
  bool centred = false;
  bool transparent = false;
  bool regularFont = false;
  // A label whose text may not fit: shown cut with an ellipsis, not clipped.
  bool elided = false;
  bool coloured = false;  // push buttons that show their back colour

  // The view's hook; called after every change of what the control shows.
  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

 protected:
  void changed() {
    if (observer_) observer_();
  }
  template <class T>
  void set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    changed();
  }

 private:
  ControlKind kind_;
  std::string name_;
  int index_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  Control* parent_ = nullptr;
  bool enabled_ = true;
  bool visible_ = true;
  std::string caption_;
  Colour backColor_ = kWindowColour;
  Colour foreColor_ = kBlack;
  std::string toolTip_;
  std::string accessibleName_;
  std::function<void()> observer_;
};

// Raises an event if anybody listens.
template <class F, class... A>
void raise(const F& handler, A&&... args) {
  if (handler) handler(std::forward<A>(args)...);
}

}  // namespace ry
