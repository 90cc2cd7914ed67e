#include "platform/sdl/SdlWindow.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/Log.h"
#include "platform/sdl/GpuProbe.h"

namespace platform::sdl {
namespace {

// True for an OpenGL renderer whose driver rasterises on the CPU.
bool IsSoftwareOpenGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        std::string(info.name).rfind("opengl", 0) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    auto* getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = getString(kGlRenderer);
    if (name == nullptr) return false;
    const std::string text(reinterpret_cast<const char*>(name));
    return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos ||
           text.find("Software Rasterizer") != std::string::npos;
}

// A screen shows no transparency, but the software renderer's blending rounds the
// alpha of the drawing surface below 255 where translucent pictures were drawn (glows,
// anti-aliased edges). A screenshot is what the screen shows: every pixel opaque.
void MakeOpaque(SDL_Surface& rgba32) {
    auto* row = static_cast<std::uint8_t*>(rgba32.pixels);
    for (int y = 0; y < rgba32.h; ++y, row += rgba32.pitch) {
        // RGBA32 is R, G, B, A in memory on every byte order.
        for (int x = 0; x < rgba32.w; ++x) row[x * 4 + 3] = 0xFF;
    }
}

}  // namespace

SdlWindow::SdlWindow(const Options& options) : offscreenScale_(std::max(0.25F, options.offscreenScale)) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // Touches arrive as touch events; mouse events made up from them would double every press.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Whole input-method compositions (Korean, Japanese) rather than their first 32 bytes.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (options.offscreen) {
        const int w =
            std::max(1, static_cast<int>(std::lround(static_cast<float>(options.width) * offscreenScale_)));
        const int h =
            std::max(1, static_cast<int>(std::lround(static_cast<float>(options.height) * offscreenScale_)));
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface_ == nullptr) {
            error_ = std::string("no drawing surface: ") + SDL_GetError();
            return;
        }
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        software_ = true;
        if (renderer_ == nullptr) error_ = std::string("no software renderer: ") + SDL_GetError();
        return;
    }

    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = std::string("no display: ") + SDL_GetError();
        return;
    }
    bool tryGpu = !options.software;
    if (tryGpu) {
        const GpuProbe gpu = GpuProbe::Detect();
        if (!gpu.present) {
            engine::LogInfo("quillmere: {}: drawing with the software renderer", gpu.reason);
            tryGpu = false;
        }
    }
    if (!tryGpu) {
        // Otherwise SDL opens an OpenGL context just to decide how to present the software
        // renderer's frames, which loads a whole GL driver for nothing.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (!OpenWindow(options)) return;
    if (tryGpu) {
        Uint32 flags = SDL_RENDERER_ACCELERATED;
        if (options.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
        renderer_ = SDL_CreateRenderer(window_, -1, flags);
    }
    if (renderer_ != nullptr && IsSoftwareOpenGl(renderer_)) {
        // OpenGL drawn by the CPU (Mesa's llvmpipe, as under Xvfb) is no hardware: the
        // software renderer, with its fast paths, does better. (The driver stays loaded:
        // GpuProbe keeps machines without a graphics device from getting here.)
        engine::LogInfo("quillmere: OpenGL draws on the CPU here: drawing with the software renderer");
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        error_ = std::string("no renderer: ") + SDL_GetError();
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0U;
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0U;
}

bool SdlWindow::OpenWindow(const Options& options) {
    window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                         options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        error_ = std::string("no window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 180, 240);
    return true;
}

SdlWindow::~SdlWindow() {
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

std::string SdlWindow::rendererName() const {
    SDL_RendererInfo info{};
    if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
    return info.name != nullptr ? info.name : "unknown";
}

SDL_Surface* SdlWindow::softwareSurface() const {
    if (!software_) return nullptr;
    if (surface_ != nullptr) return surface_;
    // The software renderer draws on the window's surface and asks for it the same way.
    return window_ != nullptr ? SDL_GetWindowSurface(window_) : nullptr;
}

int SdlWindow::pixelWidth() const {
    int w = 0;
    int h = 0;
    if (renderer_ != nullptr) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return std::max(1, w);
}

int SdlWindow::pixelHeight() const {
    int w = 0;
    int h = 0;
    if (renderer_ != nullptr) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return std::max(1, h);
}

engine::Vec2 SdlWindow::pixelsPerWindowUnit() const {
    if (window_ == nullptr) return {offscreenScale_, offscreenScale_};
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    return {static_cast<float>(pixelWidth()) / static_cast<float>(std::max(1, ww)),
            static_cast<float>(pixelHeight()) / static_cast<float>(std::max(1, wh))};
}

float SdlWindow::dpi() const {
    float ddpi = 0.0F;
    const int display = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (window_ != nullptr && SDL_GetDisplayDPI(std::max(0, display), &ddpi, nullptr, nullptr) == 0 &&
        ddpi > 0.0F) {
        return ddpi * pixelsPerWindowUnit().x;
    }
    return 96.0F * pixelsPerWindowUnit().x;
}

void SdlWindow::Present() {
    if (renderer_ != nullptr) SDL_RenderPresent(renderer_);
}

bool SdlWindow::SavePng(const std::string& path) {
    const int w = pixelWidth();
    const int h = pixelHeight();
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (shot == nullptr) {
        error_ = SDL_GetError();
        return false;
    }
    const bool read =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) == 0;
    if (read) MakeOpaque(*shot);
    const bool saved = read && IMG_SavePNG(shot, path.c_str()) == 0;
    if (!saved) error_ = std::string("screenshot not written to ") + path + ": " + SDL_GetError();
    SDL_FreeSurface(shot);
    return saved;
}

}  // namespace platform::sdl
