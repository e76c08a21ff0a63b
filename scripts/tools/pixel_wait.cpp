// Times how long the screen takes to change around a point: reads a 9 x 9 square of the root
// window, runs COMMAND (the click), and polls the square every millisecond until it differs, then
// prints the milliseconds since the command started (or "timeout").
// Usage: pixel_wait X Y TIMEOUT_MS COMMAND   (built by scripts/click-latency)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
std::vector<unsigned long> square(Display* d, int x, int y) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x - 4, y - 4, 9, 9, AllPlanes, ZPixmap);
  std::vector<unsigned long> pixels;
  if (!image) return pixels;
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) pixels.push_back(XGetPixel(image, i, j));
  XDestroyImage(image);
  return pixels;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const auto timeout = std::chrono::milliseconds(std::atoi(argv[3]));
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const auto before = square(d, x, y);
  const auto start = std::chrono::steady_clock::now();
  if (std::system(argv[4]) != 0) return 1;
  while (std::chrono::steady_clock::now() - start < timeout) {
    if (square(d, x, y) != before) {
      std::printf("%.1f\n", std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - start)
                                .count());
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("timeout\n");
  return 0;
}
