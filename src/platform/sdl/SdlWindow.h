#pragma once

#include <SDL.h>

#include <string>

#include "engine/Math.h"

namespace platform::sdl {

// The drawing surface: a resizable portrait window with a renderer (hardware accelerated
// with vsync when there is a graphics processor, the software renderer otherwise; without
// one no OpenGL driver is ever loaded, see GpuProbe), or, offscreen, a
// software renderer on a memory surface that needs no display at all. Owns both.
class SdlWindow {
public:
    struct Options {
        int width = 720;  // window size in window units (points)
        int height = 1280;
        bool offscreen = false;       // no window: draw into memory (screenshots, tests)
        float offscreenScale = 1.0F;  // offscreen pixels per window unit (high-DPI shots)
        bool software = false;        // force the software renderer
        bool vsync = true;
        std::string title = "Quillmere";
    };

    // Opens the window or surface; on failure ok() is false and error() says why.
    explicit SdlWindow(const Options& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    [[nodiscard]] bool ok() const { return renderer_ != nullptr; }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] SDL_Renderer* renderer() const { return renderer_; }
    [[nodiscard]] SDL_Window* window() const { return window_; }
    [[nodiscard]] bool offscreen() const { return window_ == nullptr; }
    // True when presenting waits for the display's refresh (no extra frame cap needed).
    [[nodiscard]] bool vsync() const { return vsync_; }
    [[nodiscard]] bool software() const { return software_; }
    [[nodiscard]] std::string rendererName() const;
    // The surface the software renderer draws on (the memory surface, or the window's
    // own after its last resize); nullptr for a hardware renderer.
    [[nodiscard]] SDL_Surface* softwareSurface() const;

    // The drawing surface in device pixels.
    [[nodiscard]] int pixelWidth() const;
    [[nodiscard]] int pixelHeight() const;
    // Device pixels per window unit (2 on a high-DPI screen), for mouse coordinates.
    [[nodiscard]] engine::Vec2 pixelsPerWindowUnit() const;
    // The display's dots per inch (96 when the platform does not say).
    [[nodiscard]] float dpi() const;

    void Present();
    // The current drawing as a PNG file; false (and error()) on failure.
    bool SavePng(const std::string& path);

private:
    bool OpenWindow(const Options& options);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool vsync_ = false;
    bool software_ = false;
    float offscreenScale_ = 1.0F;
    std::string error_;
};

}  // namespace platform::sdl
