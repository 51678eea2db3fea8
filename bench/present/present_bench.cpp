// Presenting a 1280 x 800 window whose whole surface changed: the window paints itself anew
// (WM_PAINT fills it with the next colour), the window system composes it and the display thread
// hands it to the X server, which has taken it when the iteration ends. The median of the
// repetitions is the figure to read (goal: within 8 ms under Xvfb).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui.h"
#include "platform/uidisplay.h"
#include "platform/uigdi.h"
#include "testkit/screen.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

COLORREF g_colour = RGB(10, 20, 30);  // the colour the next paint fills with (this thread's)

LRESULT CALLBACK FillProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    HBRUSH brush = CreateSolidBrush(g_colour);
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void BM_PresentWholeWindow(benchmark::State& state) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = FillProc;
  wc.lpszClassName = u"KqPresentBench";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"KqPresentBench", u"Present", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, kWidth,
                                kHeight, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    state.SkipWithError("the window could not be made");
    return;
  }
  UpdateWindow(window);
  kq::ui::FlushDisplay();
  int step = 0;
  for (auto _ : state) {
    ++step;
    g_colour = RGB(step & 0xFF, (step * 7) & 0xFF, (step * 13) & 0xFF);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    kq::ui::FlushDisplay();
  }
  DestroyWindow(window);
  UnregisterClassW(u"KqPresentBench", nullptr);
}
BENCHMARK(BM_PresentWholeWindow)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // The desktop this measures is an Xvfb of its own unless one is named.
  std::unique_ptr<kq::testkit::Screen> screen;
  const char* named = std::getenv("DISPLAY");
  if (!named || !*named) {
    screen = std::make_unique<kq::testkit::Screen>(kWidth + 100, kHeight + 100);
    if (!screen->ok()) {
      std::fprintf(stderr, "present_bench: %s\n", screen->error().c_str());
      return 1;
    }
    ::setenv("DISPLAY", screen->display().c_str(), 1);
  }
  ::unsetenv("KQ_UI");
  std::string why;
  if (!kq::ui::DisplayReady(&why)) {
    std::fprintf(stderr, "present_bench: no display: %s\n", why.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The display goes before the X server that the screen's end stops.
  kq::ui::CloseDisplay();
  return 0;
}
