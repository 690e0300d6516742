#include "orvix/engine/platform/platform_plugin.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/pixel_memory.hpp"
#include "orvix/engine/platform/sdl_backend.hpp"

namespace orvix::engine::platform {

namespace {

constexpr std::string_view k_target = "orvix_engine::platform";
constexpr Nanos k_fallback_period{16'666'667};

std::atomic<std::thread::id> g_frame_thread{};

std::uint8_t to_byte(float c) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

/// Input stage: this frame's events into RawInput, window state into WindowInfo, close
/// requests into AppExit, and redraw requests from the window system.
void pump_window_events(SystemContext& ctx) {
  auto* backend = primary_window(ctx.world);
  auto raw = ctx.resource_mut<RawInput>();
  auto& events = raw.bypass_change_detection().events;
  // Written only when it holds something now or held something before: a frame without
  // events leaves the world unchanged.
  if (!events.empty()) raw.mark_changed();
  events.clear();
  if (!backend) return;
  backend->poll_events(events);
  if (!events.empty()) raw.mark_changed();

  WindowInfo info = *ctx.resource<WindowInfo>();
  auto& canvas = ctx.resource_mut<Canvas>().bypass_change_detection();
  bool close = false;
  // What the window system asks to see again: where the output keeps its pixels they are still
  // the last frame, and sending them again is all it takes.
  const auto repaint = [&, kept = backend->keeps_output()] {
    if (kept) {
      canvas.present_whole = true;
    } else {
      canvas.redraw_requested = true;
    }
  };
  for (const SDL_Event& e : raw.get().events) {
    switch (e.type) {
      case SDL_QUIT:
        close = true;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            close = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            info.focused = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            info.focused = false;
            break;
          case SDL_WINDOWEVENT_SHOWN:
            info.visible = true;
            repaint();
            break;
          case SDL_WINDOWEVENT_HIDDEN:
            info.visible = false;
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            info.minimised = true;
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
            info.minimised = false;
            canvas.redraw_requested = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            repaint();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
            canvas.redraw_requested = true;
            break;
          case SDL_WINDOWEVENT_LEAVE:
            info.cursor.reset();
            break;
          default:
            break;
        }
        break;
      case SDL_MOUSEMOTION:
        info.cursor = std::pair{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        canvas.redraw_requested = true;
        break;
      default:
        break;
    }
  }
  if (SDL_Renderer* renderer = backend->renderer()) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) == 0 &&
        (w != info.physical_width || h != info.physical_height)) {
      info.physical_width = w;
      info.physical_height = h;
      canvas.redraw_requested = true;
    }
    float scale = info.effective_scale();
    info.logical_width = static_cast<float>(w) / scale;
    info.logical_height = static_cast<float>(h) / scale;
  }
  ctx.resource_mut<WindowInfo>().set_if_changed(info);
  if (close) {
    ctx.send(WindowCloseRequested{});
    ctx.send(AppExit{});
  }
}

/// Last stage: present what was drawn; when the window asked for a redraw and nothing drew,
/// show the clear colour; when it asked to see the kept pixels again, send them all.
void present_frame(SystemContext& ctx) {
  auto* backend = primary_window(ctx.world);
  auto& canvas = ctx.resource_mut<Canvas>().bypass_change_detection();
  if (!backend || !canvas.renderer) return;
  if (canvas.redraw_requested && !canvas.drawn) {
    SDL_SetRenderDrawColor(canvas.renderer, canvas.clear_r, canvas.clear_g, canvas.clear_b, 255);
    SDL_RenderClear(canvas.renderer);
    canvas.drawn = true;
  }
  if (!canvas.drawn && !canvas.present_whole) return;
  if (canvas.changed && !canvas.redraw_requested && !canvas.present_whole) {
    backend->present_part(*canvas.changed);
  } else {
    backend->present();
  }
  ++canvas.presents;
  canvas.drawn = false;
  canvas.redraw_requested = false;
  canvas.present_whole = false;
  canvas.changed.reset();
}

/// Sleeps until `deadline`, waking for nothing: events wait for the next frame. A plain sleep:
/// waiting on the window system's queue instead would read and sort its socket once more a
/// frame, for an event that has to wait anyway.
void wait_until(std::chrono::steady_clock::time_point deadline) { std::this_thread::sleep_until(deadline); }

}  // namespace

void FrameStatistics::record(Nanos work) {
  if (frames++ == 0) {
    first = work;
    return;
  }
  longest = std::max(longest, work);
  if (work > k_frame_budget) ++over_budget;
}

void FrameStatistics::log() const {
  auto ms = [](Nanos n) { return static_cast<double>(n.count()) / 1e6; };
  log::get(k_target)->debug(
      "Frame loop ended: {} frames, first {:.2f} ms, then longest {:.2f} ms and {} over 16 ms", frames,
      ms(first), ms(longest), over_budget);
}

int run_frame_loop(App& app) {
  g_frame_thread.store(std::this_thread::get_id(), std::memory_order_release);
  auto& world = app.world();
  auto backend = world.resource<PrimaryWindow>()->backend;
  if (auto created = backend->create(); !created) {
    log::get(k_target)->error("{}", created.error());
    return 1;
  }
  {
    auto& canvas = world.resource_mut<Canvas>().bypass_change_detection();
    canvas.renderer = backend->renderer();
    canvas.pixel_format = backend->pixel_format();
  }
  world.resource_mut<RendererNames>()->info = backend->renderer_info();

  FrameStatistics statistics;
  bool shown = false;
  std::shared_ptr<Clock> clock;
  while (true) {
    auto frame_start = std::chrono::steady_clock::now();
    // The frame's work is timed on the app's own clock, so that a test's virtual clock decides
    // it. Taken again only when replaced: a copy a frame costs two atomic counts.
    if (const auto& source = world.resource<ClockSource>()->clock; source != clock) clock = source;
    Nanos work_start = clock->now();
    app.update();
    if (!shown && world.resource<Canvas>()->presents > 0) {
      backend->show();
      backend->raise_and_focus();
      shown = true;
    }
    statistics.record(clock->now() - work_start);
    if (app.exit_requested()) break;

    const auto& info = *world.resource<WindowInfo>();
    const auto& pacing = *world.resource<FramePacing>();
    const PacingMode& mode = info.focused ? pacing.focused : pacing.unfocused;
    switch (mode.kind) {
      case PacingMode::Kind::Continuous:
        // Never rely on the present blocking: under Xvfb the refresh rate reads as 0 and the
        // software renderer's vertical sync returns at once.
        wait_until(frame_start + backend->refresh_period().value_or(k_fallback_period));
        break;
      case PacingMode::Kind::Throttled:
        wait_until(frame_start + mode.interval);
        break;
      case PacingMode::Kind::WaitForEvents:
        backend->wait_event(mode.interval);
        break;
    }
  }
  statistics.log();
  return 0;
}

bool on_frame_thread() {
  return g_frame_thread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

WindowBackend* primary_window(const World& world) {
  auto* window = world.resource<PrimaryWindow>();
  if (!window || !window->exists()) return nullptr;
  return window->backend.get();
}

void PlatformPlugin::build(App& app) {
  g_frame_thread.store(std::this_thread::get_id(), std::memory_order_release);
  // Before the window's first surfaces and textures: their pixels are SDL's largest blocks.
  route_sdl_allocations();
  bool headless = backend != nullptr;
  if (!headless) backend = make_sdl_backend(settings);
  app.insert_resource(PrimaryWindow{backend});
  app.insert_resource(WindowInfo{});
  app.insert_resource(RawInput{});
  app.init_resource<FramePacing>();
  app.insert_resource(RendererNames{});
  Canvas canvas;
  canvas.clear_r = to_byte(settings.clear_r);
  canvas.clear_g = to_byte(settings.clear_g);
  canvas.clear_b = to_byte(settings.clear_b);
  app.insert_resource(std::move(canvas));
  app.add_event<WindowCloseRequested>();
  app.add_systems(stage::Input, ORVIX_SYSTEM(pump_window_events));
  app.add_systems(stage::Last, ORVIX_SYSTEM(present_frame));

  if (headless) {
    // Tests drive frames themselves; the off-screen target exists from the start.
    if (auto created = backend->create(); !created) {
      log::get(k_target)->error("{}", created.error());
    } else {
      auto& canvas = app.world().resource_mut<Canvas>().bypass_change_detection();
      canvas.renderer = backend->renderer();
      canvas.pixel_format = backend->pixel_format();
      app.world().resource_mut<RendererNames>()->info = backend->renderer_info();
    }
  } else {
    app.set_runner(run_frame_loop);
  }
}

}  // namespace orvix::engine::platform
