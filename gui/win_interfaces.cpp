#include "gui/win_interfaces.h"

#include <cstring>
#include <vector>

namespace gui {

namespace {

// The looked-up capability of update_layered_window: not asked yet, there, or missing. Written once by
// the first call on the main thread, as the bound address it stands in for.
enum class layered_lookup : std::uint8_t { not_asked, present, missing };
layered_lookup g_layered = layered_lookup::not_asked;

platform::window_system& ws() { return platform::current_window_system(); }

}  // namespace

bool update_layered_window(tWindow window, const rMemoryDC* destination_dc,
                           const rWinPoint* destination_point, const rWinSize* size,
                           const rMemoryDC* source_dc, const rWinPoint* source_point,
                           std::uint32_t colour_key, const rBlendFunction* blend, std::uint32_t flags) {
  if (g_layered == layered_lookup::not_asked)
    g_layered = ws().rgba_supported() ? layered_lookup::present : layered_lookup::missing;
  if (g_layered == layered_lookup::missing) return false;
  if (window == 0 || (flags & ULW_COLORKEY) != 0) return false;
  if (size != nullptr && (size->cx < 0 || size->cy < 0)) return false;

  // Check the picture before moving anything, so that a refused call changes nothing.
  platform::pixel_view view;
  if (source_dc != nullptr) {
    const rWinPoint from = source_point != nullptr ? *source_point : rWinPoint{};
    const std::int32_t w = size != nullptr ? size->cx : source_dc->width;
    const std::int32_t h = size != nullptr ? size->cy : source_dc->height;
    if (source_dc->bits == nullptr || from.x < 0 || from.y < 0 ||
        std::int64_t{from.x} + w > source_dc->width || std::int64_t{from.y} + h > source_dc->height)
      return false;
    view = {source_dc->bits + source_dc->stride * from.y + std::ptrdiff_t{from.x} * 4, w, h,
            source_dc->stride};
  }

  if (destination_point != nullptr && !ws().move_window(window, *destination_point)) return false;
  if (size != nullptr) {
    const std::optional<rWinRect> now = ws().window_rect(window);
    if (!now) return false;
    if ((now->width() != size->cx || now->height() != size->cy) &&
        !ws().resize_window(window, size->cx, size->cy))
      return false;
  }
  if (source_dc == nullptr) return true;

  const std::uint8_t alpha = blend != nullptr ? blend->SourceConstantAlpha : 255;
  const bool per_pixel =
      blend != nullptr && (blend->AlphaFormat & AC_SRC_ALPHA) != 0 && (flags & ULW_OPAQUE) == 0;
  if (per_pixel) return ws().present(window, view, alpha);

  // An opaque picture: the colour bytes as they are, every alpha byte 255. Rare (no caller of the clock
  // asks for it), so the copy is made per call.
  const std::size_t row = static_cast<std::size_t>(view.width) * 4;
  std::vector<std::uint8_t> opaque(row * static_cast<std::size_t>(view.height));
  for (std::int32_t y = 0; y < view.height; ++y) {
    std::uint8_t* out = opaque.data() + row * y;
    std::memcpy(out, view.pixels + view.stride * y, row);
    for (std::size_t x = 3; x < row; x += 4) out[x] = 255;
  }
  return ws().present(window, {opaque.data(), view.width, view.height, static_cast<std::ptrdiff_t>(row)},
                      alpha);
}

void update_layered_window_forget() { g_layered = layered_lookup::not_asked; }

bool force_foreground_window(tWindow window) {
  platform::window_system& w = ws();
  if (w.is_minimized(window)) w.restore_window(window);
  if (window != 0 && w.foreground_window() == window) return true;
  // One road where the original needed several (thread-input attachment, then a zero foreground-lock
  // time-out): the desktop's own activation request from a pager is what focus-stealing prevention
  // lets through.
  return w.force_foreground(window);
}

tWindow find_desktop_worker_window() { return ws().desktop_shown() ? cnDesktopShownWindow : 0; }

std::uint8_t windows_version_class() { return 0; }

std::uint8_t windows_version_class_of(bool query_ok, std::uint32_t major, std::uint32_t minor) {
  if (!query_ok) return 0;
  if (major == 5) return minor == 1 ? 2 : 1;
  if (major == 6) return minor == 1 ? 4 : 3;
  return 0;
}

std::uint8_t taskbar_edge(const rWinRect& r) {
  if (r.top == r.left && r.right < r.bottom) return 1;
  if (r.top == r.left && r.bottom < r.right) return 2;
  if (r.left < r.top) return 3;
  return 0;
}

bool taskbar_position(rWinRect& rect, std::uint8_t& edge) {
  const std::vector<platform::monitor_info> monitors = ws().monitors();
  const platform::monitor_info* m = nullptr;
  for (const platform::monitor_info& each : monitors)
    if (m == nullptr || (each.primary && !m->primary)) m = &each;
  if (m == nullptr) return false;

  const rWinRect& g = m->geometry;
  const rWinRect& a = m->work_area;
  // The strips between the monitor's edges and its work area, bottom first: the taskbar's usual place
  // wins a tie.
  const rWinRect strips[] = {
      {g.left, a.bottom, g.right, g.bottom},  // bottom
      {g.left, g.top, a.left, g.bottom},      // left
      {g.left, g.top, g.right, a.top},        // top
      {a.right, g.top, g.right, g.bottom},    // right
  };
  const rWinRect* best = nullptr;
  std::int64_t best_area = 0;
  for (const rWinRect& s : strips) {
    if (s.width() <= 0 || s.height() <= 0) continue;
    const std::int64_t area = std::int64_t{s.width()} * s.height();
    if (area > best_area) {
      best = &s;
      best_area = area;
    }
  }
  if (best == nullptr) return false;
  rect = *best;
  // The edge rule reads a rectangle of a monitor at the origin; a primary monitor elsewhere on the
  // virtual screen is measured from its own corner, so that its left panel is still "left".
  edge = taskbar_edge({best->left - g.left, best->top - g.top, best->right - g.left, best->bottom - g.top});
  return true;
}

}  // namespace gui
